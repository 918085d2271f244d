// The inactive setting between the edit session's setting type and its atom:Vector form: written as
// exactly one atom:Float per parameter whatever the setting holds, and read back as a setting of
// one value per parameter, limited to 0..1 or refused whole.
#include "Lv2TestHost.h"
#include "OstrelMkIILv2Comparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace
{
using OstrelMkIILv2::readInactiveSetting;
using OstrelMkIILv2::settingVector;
using OstrelMkIILv2::SettingVectorBody;

constexpr auto count = OstrelMkIIParameters::count;

// Each value is i / count, so every value differs from the others and all lie in 0..1 below 1. A
// value moved to the wrong place or dropped shows up, and none of them is limited on reading.
std::vector<float> ramp()
{
    std::vector<float> values;
    for (int i = 0; i < count; ++i)
        values.push_back(static_cast<float>(i) / count);
    return values;
}

// Copies only the first numValues entries, so anything the setting's array holds beyond them is
// left out of the comparison.
std::vector<float> heldValues(const QVA::Setting& setting)
{
    return {setting.values.begin(), setting.values.begin() + setting.numValues};
}

TEST(Lv2ComparisonSetting, ASettingIsWrittenAsOneFloatPerParameter)
{
    Lv2TestHost::UridMap map;
    const OstrelMkIILv2::Urids urids(map.feature);
    struct Case
    {
        const char* what;
        std::vector<float> held; // the setting's values; beyond them it holds leftovers
        std::vector<float> written;
    };
    const auto all = ramp();
    auto firstThree = all;
    // The expected form when only three values are held: the first three from the ramp, then a
    // zero for every other parameter.
    std::fill(firstThree.begin() + 3, firstThree.end(), 0.0f);
    const Case cases[] = {
        {"a value per parameter", all, all},
        {"fewer values than parameters", {all.begin(), all.begin() + 3}, firstThree},
        {"no values", {}, std::vector<float>(count, 0.0f)},
    };
    for (const auto& c : cases)
    {
        QVA::Setting setting;
        // The leftovers are 0.75, not zero, so writing them out instead of zeros would fail the
        // case.
        setting.values.fill(0.75f);
        std::copy(c.held.begin(), c.held.end(), setting.values.begin());
        setting.numValues = static_cast<int>(c.held.size());

        const auto vector = settingVector(setting, urids);
        EXPECT_EQ(vector.header.child_type, urids.atomFloat) << c.what;
        EXPECT_EQ(vector.header.child_size, sizeof(float)) << c.what;
        // The written vector always has one float per parameter, so an equal comparison also
        // proves its length is count.
        EXPECT_EQ(std::vector<float>(vector.values.begin(), vector.values.end()), c.written) << c.what;
    }
}

TEST(Lv2ComparisonSetting, AWrittenSettingIsReadBackLimitedOrRefusedWhole)
{
    Lv2TestHost::UridMap map;
    const OstrelMkIILv2::Urids urids(map.feature);
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        std::vector<float> written;
        std::optional<std::vector<float>> read;
    };
    auto limited = ramp(), beyond = ramp();
    // Only the first and last values fall outside 0..1. The limited form clamps them to 0 and 1
    // and leaves the middle of the ramp as it was.
    beyond[0] = -0.5f, beyond[count - 1] = 1.5f;
    limited[0] = 0.0f, limited[count - 1] = 1.0f;
    auto withNan = ramp(), withInfinity = ramp();
    withNan[4] = nan;
    withInfinity[count - 1] = infinity;
    const Case cases[] = {
        {"values within 0..1", ramp(), ramp()},
        {"values beyond 0..1", beyond, limited},
        {"a value that is no number", withNan, std::nullopt},
        {"an infinite value", withInfinity, std::nullopt},
    };
    for (const auto& c : cases)
    {
        // The vector body is the header (child size, then child type) followed by one float per
        // parameter, zero-initialised before the case's values are copied in.
        SettingVectorBody vector{{sizeof(float), urids.atomFloat}, {}};
        std::copy(c.written.begin(), c.written.end(), vector.values.begin());
        const auto read = readInactiveSetting(urids.atomVector, &vector, sizeof(vector), urids);
        // A NaN or an infinity must refuse the whole setting (nullopt) rather than have that one
        // value limited.
        ASSERT_EQ(read.has_value(), c.read.has_value()) << c.what;
        if (read)
            EXPECT_EQ(heldValues(*read), *c.read) << c.what;
    }
}
} // namespace
