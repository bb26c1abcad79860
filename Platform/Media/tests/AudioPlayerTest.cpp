#include <Media/AudioPlayer.h>

#include <gtest/gtest.h>

#include <vector>

using namespace mcmedia;

TEST(AudioPlayer, NullSinkConsumesAndCounts)
{
    AudioPlayer player;
    std::vector<uint8_t> pcm(4410 * 4);  // 0.1 s of 44.1 kHz stereo
    EXPECT_EQ(player.Write(pcm.data(), pcm.size()).code(), MediaErrc::WrongState);
    ASSERT_TRUE(player.Open(44100, 2, "test", false));
    EXPECT_EQ(player.Kind(), AudioOutputKind::Null);
    ASSERT_TRUE(player.Write(pcm.data(), pcm.size()));
    EXPECT_EQ(player.Written(), 1000000);
    EXPECT_EQ(player.Write(pcm.data(), 6).code(), MediaErrc::InvalidArgument);
    ASSERT_TRUE(player.Drain());
    ASSERT_TRUE(player.Flush());
    player.Close();
    EXPECT_EQ(player.Kind(), AudioOutputKind::None);
    EXPECT_EQ(player.Open(0, 2).code(), MediaErrc::InvalidArgument);
}

TEST(AudioPlayer, PicksAnOutputThatPlays)
{
    // PulseAudio when a server answers, the null sink otherwise; both take the sound.
    AudioPlayer player;
    ASSERT_TRUE(player.Open(48000, 1, "test"));
    EXPECT_TRUE(player.Kind() == AudioOutputKind::PulseAudio || player.Kind() == AudioOutputKind::Null);
    std::vector<uint8_t> pcm(480 * 2);
    ASSERT_TRUE(player.Write(pcm.data(), pcm.size()));
    ASSERT_TRUE(player.Drain());
    EXPECT_EQ(player.Written(), 100000);
}
