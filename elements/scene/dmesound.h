// Sounds that sound clips name: a file name and a game sound name; the game
// sound adds how it is played.
#pragma once

#include "datamodel/element.h"
#include "elements/scene/elementholders.h"
#include "foundation/mathlib.h"

class CDmeSound : public CDmElement {
    DECLARE_ELEMENT(CDmeSound, CDmElement)
public:
    void RegisterAttributes() override;
    const char* GetSoundName() const { return m_SoundName.GetString(); }
    const char* GetGameSoundName() const { return m_GameSoundName.GetString(); }

protected:
    CDmMemberVar<CUtlSymbolLarge> m_SoundName;
    CDmMemberVar<CUtlSymbolLarge> m_GameSoundName;
};

// Reuses the base's "soundname" and "gameSoundName": registering them again
// would find the names taken and leave second holders unbound.
class CDmeGameSound : public CDmeSound {
    DECLARE_ELEMENT(CDmeGameSound, CDmeSound)
public:
    void RegisterAttributes() override;

private:
    CDmMemberVar<float> m_Volume;
    CDmMemberVar<int> m_Level;
    CDmMemberVar<int> m_Pitch;
    CDmMemberVar<bool> m_IsStatic;
    CDmMemberVar<int> m_Channel;
    CDmMemberVar<int> m_Flags;
    CDmMemberVar<Vector> m_Origin;
    CDmMemberVar<Vector> m_Direction;
};
