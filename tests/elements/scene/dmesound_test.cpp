/*
 * Writes a game sound to text, counts its sound name key and reads it back, so that the name is
 * stored once and returns through GetSoundName.
 */
#include "elements/scene/dmesound.h"

#include "scenetestutil.h"

using SoundTest = SceneElementTest;

TEST_F(SoundTest, GameSoundReadsBackWithOneSoundName) {
    CDmElement* sound = Create("DmeGameSound", "sound", g_pDataModel->FindOrCreateFileId("/tmp/opstest/sound.dmx"));
    ASSERT_NE(CastElement<CDmeGameSound>(sound), nullptr);
    sound->SetValueString("soundname", "ambient/wind.wav");
    EXPECT_EQ(sound->GetValueFloat("volume"), 0.0f);
    EXPECT_FALSE(sound->GetValueBool("static"));
    const std::string text = Write("keyvalues2", sound);
    size_t count = 0;
    // Searching with the quotes keeps longer keys that merely contain this word out of the count.
    for (size_t at = text.find("\"soundname\""); at != std::string::npos; at = text.find("\"soundname\"", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << text;

    // Empties the model first, so the values below must come from the text.
    ResetDataModel();
    CDmeGameSound* read = CastElement<CDmeGameSound>(Read(text, "keyvalues2", "/tmp/opstest/sound_read.dmx"));
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->GetSoundName(), "ambient/wind.wav");
    EXPECT_STREQ(read->GetGameSoundName(), "");
}
