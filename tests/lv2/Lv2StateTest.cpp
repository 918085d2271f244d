// The A/B comparison the LV2 plug-in keeps beside its ports, through what a host uses: the state
// interface (save and restore, property by property) and the atom ports (the panel's patch
// messages in, the plug-in's answers and announcements out).
#include "Lv2TestHost.h"
#include "Lv2TestMessages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace Lv2TestHost;
using namespace Lv2TestMessages;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Ten values from + 0.05 * i. For example ramp(0.5f) runs 0.5, 0.55, …, 0.95. Every start used
// below keeps all ten within 0..1.
std::vector<float> ramp(float from)
{
    std::vector<float> values;
    for (int i = 0; i < 10; ++i)
        values.push_back(from + 0.05f * static_cast<float>(i));
    return values;
}

// The panel's patch:Set, handed over in one block.
void setFromPanel(Hosted& plugin, const Comparison& c)
{
    // The patch:Set is queued on the control input, and the plug-in takes it while the block that
    // follows runs.
    ASSERT_TRUE(plugin.send(comparisonSet(*plugin.uridMap(), c).atom()));
    plugin.playTone(64, 0.1f);
}

// The comparisons the plug-in announced on its notification port in the last block.
std::vector<Comparison> announced(Hosted& plugin)
{
    // Keeps only the notifications that read as a comparison patch:Set and skips any other message
    // of the block.
    std::vector<Comparison> found;
    for (const auto& message : plugin.notified())
        if (const auto c = readComparisonSet(*plugin.uridMap(), message))
            found.push_back(*c);
    return found;
}

// Because the helper uses ASSERT_TRUE, a missing comparison ends only this helper, not the calling
// test.
void expectSame(const std::optional<Comparison>& actual, const Comparison& expected, const std::string& what)
{
    ASSERT_TRUE(actual.has_value()) << what;
    EXPECT_EQ(actual->slot, expected.slot) << what;
    EXPECT_EQ(actual->values, expected.values) << what;
}

TEST(Lv2State, AFreshInstanceSavesSlotAAndTheDefaultsAsTheOtherSetting)
{
    Hosted plugin(512);
    ASSERT_TRUE(plugin.loaded());
    ASSERT_NE(plugin.stateInterface(), nullptr);
    const auto saved = savedComparison(plugin.save());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->slot, 0);
    // Parameter index order, normalised: Power on, Peak Rec 0, Gain 25 %, Compress, VU Level the
    // second of three, Ext Sidechain off, Emphasis 0.8, Cell A, (Makeup), Mix 100 %.
    const float defaults[] = {1.0f, 0.0f, 0.25f, 0.0f, 0.5f, 0.0f, 0.8f, 0.0f, nan, 1.0f};
    ASSERT_EQ(saved->values.size(), 10u);
    for (size_t i = 0; i < 10; ++i)
        if (!std::isnan(defaults[i]))
            EXPECT_NEAR(saved->values[i], defaults[i], 1.0e-6f) << "parameter " << i;
}

TEST(Lv2State, TheComparisonFromThePanelIsSavedAsTypedPortableValuesAndRestoredElsewhere)
{
    // Slots 1 and 0 with two ramps, plus a case of all ten values at the upper bound 1.0, which
    // must come back unlimited.
    const Comparison cases[] = {{1, ramp(0.0f)}, {0, ramp(0.5f)}, {1, std::vector<float>(10, 1.0f)}};
    for (const auto& c : cases)
    {
        const auto what = "slot " + std::to_string(c.slot) + ", first value " + std::to_string(c.values[0]);
        Hosted original(512);
        ASSERT_TRUE(original.loaded());
        setFromPanel(original, c);
        const auto state = original.save();

        // As a host stores it: two properties, plain and portable, in LV2's atom types.
        const auto& slot = state.at(activeSlotUri);
        EXPECT_EQ(slot.type, LV2_ATOM__Int) << what;
        EXPECT_EQ(slot.flags, static_cast<uint32_t>(LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE)) << what;
        const auto& setting = state.at(inactiveSettingUri);
        EXPECT_EQ(setting.type, LV2_ATOM__Vector) << what;
        EXPECT_EQ(setting.flags, static_cast<uint32_t>(LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE)) << what;
        // The stored bytes are the vector body only: the child size and type header plus ten
        // floats, with no atom header in front.
        ASSERT_EQ(setting.bytes.size(), sizeof(LV2_Atom_Vector_Body) + 10 * sizeof(float)) << what;
        LV2_Atom_Vector_Body header;
        // Copying the header out of the byte vector avoids reading it in place through a possibly
        // misaligned pointer.
        std::memcpy(&header, setting.bytes.data(), sizeof(header));
        EXPECT_EQ(original.unmap(header.child_type), LV2_ATOM__Float) << what;
        EXPECT_EQ(header.child_size, sizeof(float)) << what;
        expectSame(savedComparison(state), c, what + ", saved");

        // Another instance (a session reloaded) takes it, saves it again and tells its panel.
        Hosted reloaded(512);
        ASSERT_TRUE(reloaded.loaded());
        EXPECT_EQ(reloaded.restore(state), LV2_STATE_SUCCESS);
        expectSame(savedComparison(reloaded.save()), c, what + ", saved after the restore");
        // The restored comparison is announced in the first block after the restore. The second
        // block must announce nothing, so it goes out once.
        reloaded.playTone(64, 0.1f);
        const auto told = announced(reloaded);
        ASSERT_EQ(told.size(), 1u) << what;
        expectSame(told[0], c, what + ", announced");
        reloaded.playTone(64, 0.1f);
        EXPECT_TRUE(announced(reloaded).empty()) << "announced once, " << what;
    }
}

TEST(Lv2State, ADamagedStateIsRefusedOrLimitedAndNeverTaken)
{
    const Comparison kept{1, ramp(0.2f)};
    // Overwrites the slot property with the given atom type and raw bytes, always flagged as plain
    // and portable.
    const auto setSlot = [](StoredState& s, const char* type, std::vector<uint8_t> bytes) {
        s[activeSlotUri] = {type, std::move(bytes), LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE};
    };
    // The value's bytes in the machine's own order, as an atom:Int body holds them.
    const auto intBytes = [](int32_t v)
    {
        std::vector<uint8_t> b(sizeof(v));
        std::memcpy(b.data(), &v, sizeof(v));
        return b;
    };
    // The setting's vector body with `values` and the element type the host maps `childType` to.
    const auto setSetting = [](Hosted& h, StoredState& s, const std::vector<float>& values,
                               const char* childType, uint32_t childSize = sizeof(float))
    {
        // The header names childSize and the mapped childType, but the payload is always floats.
        // The "ints" case therefore holds float bits under an Int type, and only the type can
        // refuse it.
        LV2_Atom_Vector_Body header{childSize, h.map(childType)};
        std::vector<uint8_t> b(sizeof(header) + values.size() * sizeof(float));
        std::memcpy(b.data(), &header, sizeof(header));
        std::memcpy(b.data() + sizeof(header), values.data(), values.size() * sizeof(float));
        s[inactiveSettingUri] = {LV2_ATOM__Vector, b, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE};
    };
    auto withOne = [](std::vector<float> v, size_t i, float x)
    {
        v[i] = x;
        return v;
    };
    const auto good = ramp(0.4f);

    struct Case
    {
        const char* what;
        std::function<void(Hosted&, StoredState&)> damage;
        std::optional<Comparison> result; // nothing: the instance keeps what it had
    };
    const std::vector<Case> cases{
        {"the slot as a float",
         [&](Hosted&, StoredState& s) { setSlot(s, LV2_ATOM__Float, intBytes(0)); },
         {}},
        {"slot 2", [&](Hosted&, StoredState& s) { setSlot(s, LV2_ATOM__Int, intBytes(2)); }, {}},
        {"slot -1", [&](Hosted&, StoredState& s) { setSlot(s, LV2_ATOM__Int, intBytes(-1)); }, {}},
        {"the slot in 8 bytes",
         [&](Hosted&, StoredState& s) {
             // Eight zero bytes would read as slot 0, a valid slot, so only the Long type or the
             // size can make this case refused.
             setSlot(s, LV2_ATOM__Long, {0, 0, 0, 0, 0, 0, 0, 0});
         },
         {}},
        {"nine values",
         [&](Hosted& h, StoredState& s)
         {
             // Builds a proper ten-value setting, then cuts the last four bytes off so that nine
             // floats are left under the same header.
             setSetting(h, s, ramp(0.4f), LV2_ATOM__Float),
                 s[inactiveSettingUri].bytes.resize(s[inactiveSettingUri].bytes.size() - 4);
         },
         {}},
        {"eleven values",
         [&](Hosted& h, StoredState& s)
         {
             auto v = good;
             v.push_back(0.5f);
             setSetting(h, s, v, LV2_ATOM__Float);
         },
         {}},
        {"a vector of ints", [&](Hosted& h, StoredState& s) { setSetting(h, s, good, LV2_ATOM__Int); }, {}},
        {"elements of 8 bytes",
         [&](Hosted& h, StoredState& s) { setSetting(h, s, good, LV2_ATOM__Float, 8); },
         {}},
        {"a header only", [&](Hosted& h, StoredState& s) { setSetting(h, s, {}, LV2_ATOM__Float); }, {}},
        {"the setting as a tuple",
         [&](Hosted& h, StoredState& s)
         {
             setSetting(h, s, good, LV2_ATOM__Float);
             s[inactiveSettingUri].type = LV2_ATOM__Tuple;
         },
         {}},
        {"a NaN",
         [&](Hosted& h, StoredState& s) { setSetting(h, s, withOne(good, 3, nan), LV2_ATOM__Float); },
         {}},
        {"an infinity",
         [&](Hosted& h, StoredState& s) { setSetting(h, s, withOne(good, 9, -inf), LV2_ATOM__Float); },
         {}},
        {"values beyond 0..1",
         [&](Hosted& h, StoredState& s)
         { setSetting(h, s, withOne(withOne(good, 0, 1.5f), 8, -0.25f), LV2_ATOM__Float); },
         Comparison{0, withOne(withOne(good, 0, 1.0f), 8, 0.0f)}},
        {"no comparison at all (a preset)",
         [&](Hosted&, StoredState& s)
         {
             // A preset carries neither property, so the instance keeps the comparison the panel
             // set.
             s.erase(activeSlotUri);
             s.erase(inactiveSettingUri);
         },
         {}},
        {"only the slot", [&](Hosted&, StoredState& s) { s.erase(inactiveSettingUri); },
         Comparison{0, kept.values}},
    };
    for (const auto& c : cases)
    {
        Hosted plugin(512);
        ASSERT_TRUE(plugin.loaded());
        // The panel's comparison (slot 1) is set first, so a refused restore leaves exactly kept
        // behind.
        setFromPanel(plugin, kept);
        // A sound state of slot A to start from, then the damage.
        StoredState state;
        // The sound starting state is slot 0 with the good ramp, which each case then damages.
        setSlot(state, LV2_ATOM__Int, intBytes(0));
        setSetting(plugin, state, good, LV2_ATOM__Float);
        c.damage(plugin, state);

        // Every case, refused or not, expects restore to report success.
        EXPECT_EQ(plugin.restore(state), LV2_STATE_SUCCESS) << c.what;
        plugin.playTone(64, 0.1f);
        const auto told = announced(plugin);
        // A case with no result expects the kept comparison to survive.
        const auto expected = c.result.value_or(kept);
        expectSame(savedComparison(plugin.save()), expected, c.what);
        if (c.result)
        {
            ASSERT_EQ(told.size(), 1u) << c.what;
            expectSame(told[0], expected, std::string(c.what) + ", announced");
        }
        else
        {
            EXPECT_TRUE(told.empty()) << "nothing restored, nothing to announce: " << c.what;
        }
    }
}

TEST(Lv2Messages, APatchGetIsAnsweredInTheSameBlockWithTheComparison)
{
    Hosted plugin(512);
    ASSERT_TRUE(plugin.loaded());
    const Comparison c{1, ramp(0.3f)};
    setFromPanel(plugin, c);
    // The panel already knows what it sent, so the set itself is not announced back.
    EXPECT_TRUE(announced(plugin).empty()) << "a change from the panel is not echoed";
    // A patch:Get is answered both with and without a patch:property naming the comparison.
    for (const bool namingTheProperty : {true, false})
    {
        ASSERT_TRUE(plugin.send(comparisonGet(*plugin.uridMap(), namingTheProperty).atom()));
        plugin.playTone(64, 0.1f);
        const auto told = announced(plugin);
        ASSERT_EQ(told.size(), 1u) << "naming the property: " << namingTheProperty;
        expectSame(told[0], c, "the answer");
    }
}

// A patch message about another property, forged by hand.
Forged messageAbout(LV2_URID_Map& map, const char* type, const char* property)
{
    // Builds a patch object of the given type whose patch:property is the given URI and whose
    // patch:value is the int 1, in the Forged buffer.
    Forged forged;
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &map);
    lv2_atom_forge_set_buffer(&forge, forged.bytes.data(), forged.bytes.size());
    LV2_Atom_Forge_Frame message;
    lv2_atom_forge_object(&forge, &message, 0, map.map(map.handle, type));
    lv2_atom_forge_key(&forge, map.map(map.handle, LV2_PATCH__property));
    lv2_atom_forge_urid(&forge, map.map(map.handle, property));
    lv2_atom_forge_key(&forge, map.map(map.handle, LV2_PATCH__value));
    lv2_atom_forge_int(&forge, 1);
    lv2_atom_forge_pop(&forge, &message);
    return forged;
}

TEST(Lv2Messages, MessagesThePluginCannotTakeChangeNothingAndAreNotAnswered)
{
    const Comparison kept{1, ramp(0.1f)};
    auto withOne = [](std::vector<float> v, size_t i, float x)
    {
        v[i] = x;
        return v;
    };
    struct Case
    {
        const char* what;
        std::function<void(Hosted&)> send;
    };
    // For each message the plug-in must announce nothing and must still save the kept comparison.
    const std::vector<Case> cases{
        {"a set of another property", [](Hosted& h)
         { h.send(messageAbout(*h.uridMap(), LV2_PATCH__Set, OSTREL_LV2_URI "#other").atom()); }},
        {"a get of another property", [](Hosted& h)
         { h.send(messageAbout(*h.uridMap(), LV2_PATCH__Get, OSTREL_LV2_URI "#other").atom()); }},
        {"a NaN",
         [&](Hosted& h) {
             h.send(comparisonSet(*h.uridMap(), {0, withOne(ramp(0.0f), 4, nan)}).atom());
         }},
        {"nine values",
         [&](Hosted& h)
         {
             auto v = ramp(0.0f);
             v.pop_back();
             h.send(comparisonSet(*h.uridMap(), {0, v}).atom());
         }},
        {"ints",
         [&](Hosted& h) {
             h.send(comparisonSet(*h.uridMap(), {0, ramp(0.0f)}, LV2_ATOM__Int).atom());
         }},
        {"slot 5",
         [&](Hosted& h) {
             h.send(comparisonSet(*h.uridMap(), {5, ramp(0.0f)}).atom());
         }},
        {"an event longer than the sequence",
         [&](Hosted& h)
         {
             h.send(comparisonSet(*h.uridMap(), {0, ramp(0.0f)}).atom());
             // Shrinking the input sequence's size after the message is queued leaves its last
             // event running past the sequence's end.
             h.controlIn.sequence()->atom.size -= 24;
         }},
        {"a value object longer than its message",
         [&](Hosted& h)
         {
             auto forged = comparisonSet(*h.uridMap(), {0, ramp(0.0f)});
             // The patch:value property is the second; its object claims far more than there is.
             auto* object = reinterpret_cast<LV2_Atom_Object*>(forged.bytes.data());
             auto* property = lv2_atom_object_next(lv2_atom_object_begin(&object->body));
             // The value's claimed size grows by 4096 while the message's bytes stay the same, so
             // reading it as claimed would go past the message.
             property->value.size += 4096;
             h.send(forged.atom());
         }},
    };
    for (const auto& c : cases)
    {
        Hosted plugin(512);
        ASSERT_TRUE(plugin.loaded());
        setFromPanel(plugin, kept);
        c.send(plugin);
        plugin.playTone(64, 0.1f);
        EXPECT_TRUE(announced(plugin).empty()) << c.what;
        expectSame(savedComparison(plugin.save()), kept, c.what);
    }
}

TEST(Lv2Messages, SavingWhileThePanelsChangesArriveSeesOnlyWholeComparisons)
{
    // The audio thread takes a new comparison every block (all values k / 20000, slot k % 2) for
    // as long as the host saves; each save must find slot and values of one and the same message.
    Hosted plugin(64);
    ASSERT_TRUE(plugin.loaded());
    const auto sendAndRun = [&](int k)
    {
        plugin.send(comparisonSet(*plugin.uridMap(),
                                  {k % 2, std::vector<float>(10, static_cast<float>(k) / 20000.0f)})
                        .atom());
        plugin.run(16);
    };
    // The first comparison is taken before the thread starts, so even the earliest save finds one.
    sendAndRun(1);
    std::atomic<bool> done{false};
    std::atomic<int> blocks{1};
    std::thread audio(
        [&]
        {
            // k cycles through 1..20000 and wraps from 20000 back to 1. Every value k / 20000
            // therefore stays within 0..1, and k = 20000 gives exactly 1.0.
            for (int k = 2; !done; k = k % 20000 + 1)
            {
                sendAndRun(k);
                ++blocks;
            }
        });
    int saves = 0, mixed = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (saves < 20000 && std::chrono::steady_clock::now() < deadline)
    {
        const auto saved = savedComparison(plugin.save());
        ++saves;
        // A save with no comparison or the wrong number of values counts as mixed too.
        if (!saved || saved->values.size() != 10)
        {
            ++mixed;
            continue;
        }
        // Recovers k by rounding. For example, values of 0.00015 give k = 3, so the slot must be
        // 1.
        const auto k = static_cast<int>(std::lround(saved->values[0] * 20000.0f));
        const bool whole = std::all_of(saved->values.begin(), saved->values.end(),
                                       [&](float v) { return v == saved->values[0]; }) &&
                           saved->slot == k % 2;
        mixed += whole ? 0 : 1;
    }
    done = true;
    audio.join();
    // More than 100 blocks shows that the audio thread really ran beside the saves.
    EXPECT_GT(blocks.load(), 100) << "the audio thread ran beside the saves";
    EXPECT_EQ(mixed, 0) << "of " << saves << " saves";
}

TEST(Lv2Client, WithoutTheHostsUridMapThePluginPlaysThroughItsPortsAlone)
{
    // As lv2apply loads it: no features at all. The sound is that of the ports, the message ports
    // are left alone and there is no comparison to save.
    Hosted bare(0, 48000.0, nullptr, true), full(0);
    ASSERT_TRUE(bare.loaded() && full.loaded());
    for (auto* h : {&bare, &full})
        h->control(peakRec) = 70.0f;
    // The bare instance accepts the patch:Get, and the checks below show that it never answers it.
    ASSERT_TRUE(bare.send(comparisonGet(*bare.uridMap()).atom()));
    for (int b = 0; b < 20; ++b)
    {
        bare.playTone(512, 0.5f);
        full.playTone(512, 0.5f);
        // The outputs must match sample for sample in all 20 blocks.
        ASSERT_TRUE(std::equal(bare.buffers[outL].begin(), bare.buffers[outL].begin() + 512,
                               full.buffers[outL].begin()))
            << "block " << b;
    }
    EXPECT_TRUE(bare.notified().empty());
    EXPECT_TRUE(bare.save().empty());
    // Without the URID map, a restore is refused with LV2_STATE_ERR_NO_FEATURE rather than taken.
    EXPECT_EQ(bare.restore(full.save()), LV2_STATE_ERR_NO_FEATURE);
}

} // namespace
