#include <gtest/gtest.h>

#include "platform/dsound/DSoundApi.h"

TEST(SoundDevice, Placeholder) { SUCCEED(); }
