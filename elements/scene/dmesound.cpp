/*
 * Binds both sound classes to their factory names and gives each member its attribute name and
 * starting value. The derived registration runs the base's first, so the two name attributes exist
 * before the playback ones are added.
 */
#include "elements/scene/dmesound.h"

#include "datamodel/factory.h"

IMPLEMENT_ELEMENT_FACTORY(DmeSound, CDmeSound)
IMPLEMENT_ELEMENT_FACTORY(DmeGameSound, CDmeGameSound)

void CDmeSound::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_SoundName.Init(this, "soundname", "");
    m_GameSoundName.Init(this, "gameSoundName", "");
}

void CDmeGameSound::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Volume.Init(this, "volume", 0.0f);
    m_Level.Init(this, "level", 0);
    m_Pitch.Init(this, "pitch", 0);
    m_IsStatic.Init(this, "static", false);
    m_Channel.Init(this, "channel", 0);
    m_Flags.Init(this, "flags", 0);
    m_Origin.Init(this, "origin", Vector(0, 0, 0));
    m_Direction.Init(this, "direction", Vector(0, 0, 0));
}
