#pragma once

#include "SkinArt.h"

// The large pictures of the skin: the panel, the section plates, the lamp rings and the custom pages.
// Their captions sit where the editor's layout puts the controls.
void PaintMainPanel(juce::Graphics& g, juce::Image& image, const SkinEntry& e, const SkinFonts& f);
void PaintRhythmPlate(juce::Graphics& g, juce::Image& image, const SkinEntry& e, const SkinFonts& f);
void PaintScenePlate(juce::Graphics& g, juce::Image& image, const SkinEntry& e, const SkinFonts& f);
void PaintReleasePlate(juce::Graphics& g, juce::Image& image, const SkinEntry& e, const SkinFonts& f);
void PaintRingQuadrant(juce::Graphics& g, juce::Image& image, const SkinEntry& e, const SkinFonts& f);
void PaintWell(juce::Graphics& g, juce::Image& image, const SkinEntry& e, const SkinFonts& f);
void PaintCustomPage(juce::Graphics& g, juce::Image& image, const SkinEntry& e, const SkinFonts& f);
