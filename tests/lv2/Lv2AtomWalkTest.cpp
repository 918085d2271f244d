// The bounded walk over an atom container's items, on well-formed and damaged containers. Each
// case's bytes end right before a page the process may not read, so a walk that reads one byte past
// the buffer it was given crashes the test; an item placed after the container's declared end
// shows a walk that reads past that end. An event's time and a property's key and context share
// the first 8 bytes of an item, so every case runs through both walks.
#include "OstrelMkIILv2AtomWalk.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <vector>

namespace
{
using OstrelMkIILv2::forEachEvent;
using OstrelMkIILv2::forEachProperty;

constexpr uint32_t typeOf(uint32_t tag)
{
    return 100 + tag;
}

// A container's bytes, item by item: each item's atom has the type typeOf(tag).
class Container
{
public:
    Container()
    {
        put(LV2_Atom{0, 1});
        put(uint64_t{0});
    }

    Container& item(uint32_t tag, uint32_t size) { return itemWithoutPadding(tag, size).pad(); }
    Container& itemWithoutPadding(uint32_t tag, uint32_t size)
    {
        header(tag, size);
        bytes.insert(bytes.end(), size, static_cast<uint8_t>(tag));
        return *this;
    }
    // An item's header alone, whatever it claims.
    Container& header(uint32_t tag, uint32_t size)
    {
        put(uint32_t{tag});
        put(uint32_t{0});
        put(LV2_Atom{size, typeOf(tag)});
        return *this;
    }
    Container& zeros(std::size_t count)
    {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }
    Container& pad() { return zeros((8 - bytes.size() % 8) % 8); }
    // The container declares its body to end here, `back` bytes before the bytes so far.
    Container& declareEnd(std::size_t back = 0)
    {
        return declareSize(static_cast<uint32_t>(bytes.size() - back - 8));
    }
    Container& declareSize(uint32_t size)
    {
        std::memcpy(bytes.data(), &size, sizeof(size));
        return *this;
    }
    // An item a walk reaches only by reading past where it should stop.
    Container& beyond() { return item(99, 8); }

    std::vector<uint8_t> bytes;

private:
    template <typename T> void put(const T& value)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
};

// Two pages, the second unreadable: bytes placed at the end of the first.
class GuardedBuffer
{
public:
    GuardedBuffer()
        : pageSize(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))),
          pages(mmap(nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))
    {
        if (pages != MAP_FAILED)
            mprotect(static_cast<uint8_t*>(pages) + pageSize, pageSize, PROT_NONE);
    }
    ~GuardedBuffer()
    {
        if (pages != MAP_FAILED)
            munmap(pages, 2 * pageSize);
    }
    bool usable() const { return pages != MAP_FAILED; }

    const LV2_Atom* place(const std::vector<uint8_t>& bytes, std::size_t count)
    {
        auto* at = static_cast<uint8_t*>(pages) + pageSize - count;
        std::memcpy(at, bytes.data(), count);
        return reinterpret_cast<const LV2_Atom*>(at);
    }

private:
    std::size_t pageSize;
    void* pages;
};

struct Seen
{
    uint32_t tag;
    uint32_t size;
    uint32_t type;
    bool operator==(const Seen& o) const { return tag == o.tag && size == o.size && type == o.type; }
};

std::ostream& operator<<(std::ostream& os, const Seen& s)
{
    return os << "{tag " << s.tag << ", size " << s.size << ", type " << s.type << "}";
}

Seen whole(uint32_t tag, uint32_t size)
{
    return {tag, size, typeOf(tag)};
}

struct WalkCase
{
    const char* what;
    Container container;
    std::size_t readable; // the bytes the walk may read; 0: the whole buffer
    std::vector<Seen> expected;
};

constexpr auto huge = std::numeric_limits<uint32_t>::max();

std::vector<WalkCase> walkCases()
{
    const auto threeItems = [] { return Container().item(1, 4).item(2, 8).item(3, 12); };
    return {
        {"well-formed", threeItems().declareEnd().beyond(), 0, {whole(1, 4), whole(2, 8), whole(3, 12)}},
        {"the last item without its padding",
         Container().item(1, 4).itemWithoutPadding(2, 5).declareEnd().pad().beyond(),
         0,
         {whole(1, 4), whole(2, 5)}},
        {"room at the end too small for a header",
         Container().item(1, 4).item(2, 8).zeros(8).declareEnd().beyond(),
         0,
         {whole(1, 4), whole(2, 8)}},
        {"a cleared rest of the buffer",
         Container().item(1, 4).zeros(32).declareEnd(),
         0,
         {whole(1, 4), Seen{0, 0, 0}, Seen{0, 0, 0}}},
        {"a header cut by the declared end",
         Container().item(1, 4).item(2, 8).header(3, 4).declareEnd(8).zeros(8).beyond(),
         0,
         {whole(1, 4), whole(2, 8)}},
        {"a body beyond the declared end",
         Container().item(1, 4).header(2, 64).zeros(8).declareEnd().beyond(),
         0,
         {whole(1, 4)}},
        {"an empty item before a good one",
         Container().item(1, 4).header(2, 0).item(3, 4).declareEnd(),
         0,
         {whole(1, 4), whole(2, 0), whole(3, 4)}},
        {"an item claiming nearly 4 GB",
         Container().item(1, 4).header(2, huge - 7).zeros(8).item(3, 4).declareEnd(),
         0,
         {whole(1, 4)}},
        {"an item whose padded size wraps around",
         Container().header(1, huge).zeros(8).item(2, 4).declareEnd(),
         0,
         {}},
        {"a container of size 0", Container().item(1, 4).declareSize(0), 0, {}},
        {"a container smaller than its body header", Container().item(1, 4).declareSize(4), 0, {}},
        {"a declared size beyond the buffer",
         threeItems().declareSize(huge),
         0,
         {whole(1, 4), whole(2, 8), whole(3, 12)}},
        {"a buffer that ends inside an item",
         threeItems().declareEnd(),
         8 + 16 + 16 + 8 + 16 + 8,
         {whole(1, 4), whole(2, 8)}},
        {"a buffer shorter than the container's header", threeItems().declareEnd(), 4, {}},
    };
}

TEST(Lv2AtomWalk, VisitsTheWholeItemsAndStopsAtTheFirstDamageWithoutReadingPastTheBuffer)
{
    GuardedBuffer buffer;
    ASSERT_TRUE(buffer.usable());
    for (const auto& c : walkCases())
    {
        const auto readable = c.readable != 0 ? c.readable : c.container.bytes.size();
        const auto* container = buffer.place(c.container.bytes, readable);

        std::vector<Seen> events;
        forEachEvent(reinterpret_cast<const LV2_Atom_Sequence*>(container), readable,
                     [&](const LV2_Atom_Event& e) {
                         events.push_back({static_cast<uint32_t>(e.time.frames), e.body.size, e.body.type});
                     });
        EXPECT_EQ(events, c.expected) << c.what << ", as a sequence";

        std::vector<Seen> properties;
        forEachProperty(reinterpret_cast<const LV2_Atom_Object*>(container), readable,
                        [&](uint32_t key, const LV2_Atom& value) {
                            properties.push_back({key, value.size, value.type});
                        });
        EXPECT_EQ(properties, c.expected) << c.what << ", as an object";
    }
}

TEST(Lv2AtomWalk, NoContainerHasNoItems)
{
    int visits = 0;
    forEachEvent(nullptr, 1024, [&](const LV2_Atom_Event&) { ++visits; });
    forEachProperty(nullptr, 1024, [&](uint32_t, const LV2_Atom&) { ++visits; });
    EXPECT_EQ(visits, 0);
}
} // namespace
