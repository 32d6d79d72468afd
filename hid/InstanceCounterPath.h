#pragma once

/** Where this plug-in image loads the instance counter from: an absolute path fixed when the
    image is built, so that every bundle in a process opens the same file. */
const char* InstanceCounterPath();
