// Clips: pieces of timeline placed in their parent's time by a time frame,
// holding track groups of sub-clips. A channels clip drives animation
// channels, sound and effect clips complete the family, and the film clip
// is the top of a scene. Also here: parent-to-child time conversion, the
// fold of a stack of clips into one mapping, and baking of time scales.
#pragma once

#include <cstdint>

#include "datamodel/element.h"
#include "elements/scene/dmetimeframe.h"
#include "elements/scene/elementholders.h"

class CDmeTrack;
class CDmeTrackGroup;
class CDmeChannel;

enum DmeClipType_t : int {
    DMECLIP_UNKNOWN = -1,
    DMECLIP_CHANNEL = 0,
    DMECLIP_SOUND = 1,
    DMECLIP_FX = 2,
    DMECLIP_FILM = 3,
};

class CDmeClip : public CDmElement {
    DECLARE_ELEMENT(CDmeClip, CDmElement)
public:
    void RegisterAttributes() override;
    void ReleaseAttributes() override;

    virtual void BakeTimeScale(float scale);
    virtual int GetClipType() { return DMECLIP_UNKNOWN; }
    virtual CDmeTrack* FindTrackForClip(const CDmeClip* clip, CDmeTrackGroup** group = nullptr) const;
    virtual void FindClipsAtTime(int clipType, DmeTime_t time, int flags, CUtlVector<CDmeClip*>& clips) const;
    virtual void FindClipsIntersectingTime(int clipType, DmeTime_t start, DmeTime_t end, int flags,
                                           CUtlVector<CDmeClip*>& clips) const;
    virtual void FindClipsWithinTime(int clipType, DmeTime_t start, DmeTime_t end, int flags,
                                     CUtlVector<CDmeClip*>& clips) const;
    virtual CDmeTrackGroup* GetSubClipTrackGroup() const { return nullptr; }
    virtual CDmeTrack* GetFilmTrack() const { return nullptr; }
    virtual int GetTrackLimitWord() const { return 1; }

    CDmeTimeFrame* GetTimeFrame() const { return m_TimeFrame.GetElement(); }
    // 0 without a time frame.
    DmeTime_t GetStartTime() const;
    DmeTime_t GetDuration() const;
    // Nothing without a time frame.
    void SetStartTime(DmeTime_t t);
    void SetDuration(DmeTime_t t);
    void SetTimeOffset(DmeTime_t t);
    void SetTimeScale(float s);
    bool IsMute() const { return m_Mute.Get(); }
    void SetMute(bool mute) { m_Mute.Set(mute); }
    int GetTrackGroupCount() const { return m_TrackGroups.Count(); }
    CDmeTrackGroup* GetTrackGroup(int i) const;
    int AddTrackGroup(CDmeTrackGroup* group);

protected:
    // The plain clip's bake: frame scale into the times, sub-clips baked
    // with the combined scale.
    void BakeTimeFrameAndSubClips(float scale);
    // Divides start, duration (0 when negative) and offset by s and sets
    // the frame scale to 1; the combined scale k x s.
    float ScaleTimeFrame(CDmeTimeFrame* frame, float scale);

    CDmMemberElement<CDmeTimeFrame> m_TimeFrame;
    CDmMemberVar<Color> m_Color;
    CDmMemberVar<CUtlSymbolLarge> m_Text;
    CDmMemberVar<bool> m_Mute;
    CDmMemberElementArray<CDmElement> m_TrackGroups;
    CDmMemberVar<float> m_DisplayScale;
};

class CDmeSoundClip : public CDmeClip {
    DECLARE_ELEMENT(CDmeSoundClip, CDmeClip)
public:
    void RegisterAttributes() override;
    void BakeTimeScale(float scale) override;
    int GetClipType() override { return DMECLIP_SOUND; }

private:
    CDmMemberElement<CDmElement> m_Sound;
    CDmMemberVar<bool> m_ShowWave;
    CDmMemberVar<DmeTime_t> m_FadeIn;
    CDmMemberVar<DmeTime_t> m_FadeOut;
};

class CDmeChannelsClip : public CDmeClip {
    DECLARE_ELEMENT(CDmeChannelsClip, CDmeClip)
public:
    void RegisterAttributes() override;
    void BakeTimeScale(float scale) override;
    int GetClipType() override { return DMECLIP_CHANNEL; }

    // Maps the parent time into the clip (0 without a time frame) and sets
    // it as every channel's current time.
    void SetChannelTimes(DmeTime_t parentTime);
    // A channel drives a "DmeGameParticleSystem", directly or through a
    // transform of a dag of that type.
    bool HasParticleSystemChannel() const;
    int GetChannelCount() const { return m_Channels.Count(); }
    CDmeChannel* GetChannel(int i) const;
    int AddChannel(CDmeChannel* channel);

private:
    CDmMemberElementArray<CDmElement> m_Channels;
};

class CDmeFXClip : public CDmeClip {
    DECLARE_ELEMENT(CDmeFXClip, CDmeClip)
public:
    int GetClipType() override { return DMECLIP_FX; }
    virtual void ApplyEffect(DmeTime_t, int, int, int) {}
};

class CDmeFilmClip : public CDmeClip {
    DECLARE_ELEMENT(CDmeFilmClip, CDmeClip)
public:
    void RegisterAttributes() override;
    void NotifyAttributeChanged(CDmAttribute* attribute) override;
    void ResolveElement() override;
    void Unserialized() override;
    void ReleaseAttributes() override;

    void BakeTimeScale(float scale) override;
    int GetClipType() override { return DMECLIP_FILM; }
    CDmeTrack* FindTrackForClip(const CDmeClip* clip, CDmeTrackGroup** group = nullptr) const override;
    void FindClipsAtTime(int clipType, DmeTime_t time, int flags, CUtlVector<CDmeClip*>& clips) const override;
    void FindClipsIntersectingTime(int clipType, DmeTime_t start, DmeTime_t end, int flags,
                                   CUtlVector<CDmeClip*>& clips) const override;
    void FindClipsWithinTime(int clipType, DmeTime_t start, DmeTime_t end, int flags,
                             CUtlVector<CDmeClip*>& clips) const override;
    CDmeTrackGroup* GetSubClipTrackGroup() const override;
    CDmeTrack* GetFilmTrack() const override;
    int GetTrackLimitWord() const override { return 15; }

    void SetSubClipTrackGroup(CDmeTrackGroup* group);
    bool HasAviFileChanged() const { return m_bAviFileChanged; }
    int GetCameraStackIndex() const { return m_nCameraStackIndex; }

private:
    CDmMemberElement<CDmElement> m_MaterialOverlay;
    CDmMemberVar<CUtlSymbolLarge> m_MapName;
    CDmMemberElement<CDmElement> m_Camera;
    CDmMemberElementArray<CDmElement> m_MonitorCameras;
    CDmMemberVar<int> m_ActiveMonitor;
    CDmMemberElement<CDmElement> m_Scene;
    CDmMemberVar<CUtlSymbolLarge> m_AviFile;
    CDmMemberVar<DmeTime_t> m_FadeIn;
    CDmMemberVar<DmeTime_t> m_FadeOut;
    CDmMemberElementArray<CDmElement> m_Inputs;
    CDmMemberElementArray<CDmElement> m_Operators;
    CDmMemberVar<bool> m_UseAviFile;
    CDmMemberElementArray<CDmElement> m_AnimationSets;
    CDmMemberElementArray<CDmElement> m_BookmarkSets;
    CDmMemberVar<int> m_ActiveBookmarkSet;
    CDmMemberElement<CDmElement> m_SubClipTrackGroup;
    CDmMemberVar<float> m_Volume;
    CDmMemberArray<CUtlSymbolLarge> m_ConCommands;
    CDmMemberArray<CUtlSymbolLarge> m_ConVars;
    CDmMemberElementArray<CDmElement> m_CameraStack;

    bool m_bAviFileChanged = false;
    int m_nCameraStackIndex = -1;
    // Hooks of a playback service this system does not provide; they stay empty.
    uint16_t m_nSoundHandle = 0xFFFF;
    void* m_pMoviePlayer = nullptr;
};

// Parent time to the child time of a time frame: the time since start,
// clamped to [0, duration], plus offset, times scale, rounded.
DmeTime_t ToChildTime(const CDmeTimeFrame* frame, DmeTime_t parentTime);

// A stack of clips (outermost first) folded into one mapping from the
// outermost clip's time to the innermost's.
struct DmeClipStackMapping {
    DmeTime_t m_Start;
    DmeTime_t m_Offset;
    DmeTime_t m_Duration;
    float m_flScale = 1.0f;
    bool m_bComputed = false;

    // A frame whose scale is 0 or not finite counts as a missing frame (no
    // division by it).
    void Compute(const CUtlVector<CDmeClip*>& clipsOuterFirst);
    // floor((t - start + offset) x scale + 0.5), saturated.
    DmeTime_t Map(DmeTime_t outerTime) const;
};
