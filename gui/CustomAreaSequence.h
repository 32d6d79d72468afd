#pragma once

/** The states of the custom area's show and hide sequence. */
enum CustomAreaState_t
{
    CUSTOM_AREA_STATE_IDLE = 0,
    CUSTOM_AREA_STATE_GROWING = 1,
    CUSTOM_AREA_STATE_FADING_IN = 2,
    CUSTOM_AREA_STATE_FADING_OUT = 4,
    CUSTOM_AREA_STATE_SHRINKING = 5,
};

/**
    Shows and hides the custom area below the panel: the editor grows, then the tab fades in;
    the tab fades out, then the editor shrinks. The editor owns the animator and the window and
    drives the sequence from its SetCustomArea, resized and animator callbacks.
*/
class CustomAreaSequence
{
public:
    static constexpr int kPanelHeight = 350;
    static constexpr int kWithAreaHeight = 526;
    static constexpr int kFadeMs = 200;

    /** What the sequence asks of the editor. */
    class Stage
    {
    public:
        virtual ~Stage() = default;
        virtual int GetEditorHeight() const = 0;
        /** Resizes the editor; the editor's resized() calls Resized() at once. */
        virtual void SetEditorHeight(int height) = 0;
        virtual void SetTabAlpha(float alpha) = 0;
        /** Fades the tab to `alpha` over kFadeMs; the editor calls FadeFinished() when it ends. */
        virtual void FadeTabTo(float alpha) = 0;
    };

    explicit CustomAreaSequence(Stage& stage);

    void SetCustomArea(bool show);
    void Resized();
    void FadeFinished();

    CustomAreaState_t GetState() const { return state; }
    bool IsAnimating() const { return state != CUSTOM_AREA_STATE_IDLE; }

private:
    Stage& stage;
    CustomAreaState_t state = CUSTOM_AREA_STATE_IDLE;
};
