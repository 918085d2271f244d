#include "PictureStore.h"

#include "PictureImageType.h"
#include "PngDecoder.h"
#include "ResourceTables.h"

#include <atomic>
#include <map>
#include <memory>

namespace QVA
{
namespace
{
// The resource tables give sizes as int.
size_t byteCount(int size)
{
    return static_cast<size_t>(juce::jmax(0, size));
}

// A picture being decoded ahead of its first drawing. Whoever comes first decodes it: a thread of
// the store's pool, or the message thread when it needs the picture before a thread took it up.
// The picture is made here, on the message thread. Its pixels lie in pages of their own, which go
// back to the system when the store releases it (or, where the system offers none, in the
// message thread's heap with the panel's other pictures, not in a heap of a pool thread's own).
class Pending
{
public:
    Pending(const char* bytes, int numBytes) : reader(bytes, byteCount(numBytes), PictureImageType()) {}

    // On a pool thread.
    void decodeIfNotTaken()
    {
        if (take())
            finish();
    }

    // On the message thread, when the picture is no longer wanted: a thread that has not taken it
    // up yet leaves it undecoded.
    void cancel() { take(); }

    // On the message thread: the picture, decoded here or waited for.
    juce::Image result()
    {
        if (take())
            finish();
        else
            done.wait();
        return std::move(picture); // asked for once: the store holds it from now on
    }

private:
    bool take()
    {
        auto expected = false;
        return taken.compare_exchange_strong(expected, true);
    }

    void finish()
    {
        picture = reader.decode();
        done.signal();
    }

    PngPicture reader;
    std::atomic<bool> taken{false};
    juce::WaitableEvent done{true};
    juce::Image picture;
};

// Deleted with JUCE's other singletons when the plug-in's last instance shuts JUCE down, so its
// timer never outlives the message thread.
class Store : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    ~Store() override
    {
        stopTimer();
        clearSingletonInstance();
    }

    juce::Image get(const juce::String& key, const char* data, int size)
    {
        if (const auto found = pictures.find(key); found != pictures.end())
            return found->second;
        juce::Image picture;
        if (const auto pending = decoding.find(key); pending != decoding.end())
        {
            picture = pending->second->result();
            decoding.erase(pending);
        }
        else
            picture = decodePngPicture(data, byteCount(size), PictureImageType());
        pictures[key] = picture;
        if (uses == 0)
            scheduleRelease();
        return picture;
    }

    void prefetch(const juce::String& key, const char* data, int size)
    {
        if (data == nullptr || pictures.count(key) != 0 || decoding.count(key) != 0)
            return;
        if (threads == nullptr)
            threads = std::make_unique<juce::ThreadPool>(decodingThreads);
        auto pending = std::make_shared<Pending>(data, size);
        decoding[key] = pending;
        threads->addJob([pending] { pending->decodeIfNotTaken(); });
    }

    void addUse()
    {
        ++uses;
        stopTimer();
    }

    void removeUse()
    {
        if (--uses == 0)
            scheduleRelease();
    }

    void releaseUnused()
    {
        // A panel switching resolution asks for its new pictures after this, so what is still
        // being decoded ahead was asked for at a resolution that panel has left.
        dropPending();
        for (auto it = pictures.begin(); it != pictures.end();)
        {
            // The store's own reference is the only one: no panel draws this picture.
            if (it->second.getReferenceCount() <= 1)
                it = pictures.erase(it);
            else
                ++it;
        }
    }

    void releaseAll()
    {
        stopTimer();
        dropPending();
        threads.reset(); // their stacks and buffers go too, until a panel opens again
        pictures.clear();
    }

    int size() const { return static_cast<int>(pictures.size() + decoding.size()); }
    int openUses() const { return uses; }

    int keepMilliseconds = PictureStore::defaultKeepMilliseconds;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED(Store, false)

private:
    void scheduleRelease()
    {
        if (keepMilliseconds <= 0)
            releaseAll();
        else
            startTimer(keepMilliseconds);
    }

    void timerCallback() override
    {
        if (uses == 0)
            releaseAll();
        stopTimer();
    }

    void dropPending()
    {
        for (auto& entry : decoding)
            entry.second->cancel();
        decoding.clear(); // a picture a thread is decoding goes when its job ends
    }

    // Two threads: what the panel draws first decodes on both cores while the message thread
    // makes the panel's window.
    static constexpr int decodingThreads = 2;

    std::map<juce::String, juce::Image> pictures;
    std::map<juce::String, std::shared_ptr<Pending>> decoding;
    std::unique_ptr<juce::ThreadPool> threads; // destroyed first: waits for the jobs it runs
    int uses = 0;
};

JUCE_IMPLEMENT_SINGLETON(Store)
} // namespace

PictureStore::Use::Use()
{
    Store::getInstance()->addUse();
}

PictureStore::Use::~Use()
{
    Store::getInstance()->removeUse();
}

namespace
{
// The resource a product picture is drawn from at a resolution (the double one when the table has
// no single one), and the key the store files it under.
struct ProductResource
{
    juce::String key;
    const char* data = nullptr;
    int size = 0;
};

ProductResource productResource(const juce::String& pictureName, PictureResolution resolution)
{
    ProductResource resource;
    auto name = pictureNameAt(pictureName, resolution);
    resource.data = getPluginResource(name.toRawUTF8(), resource.size);
    if (resource.data == nullptr && resolution != PictureResolution::twice)
    {
        name = pictureName;
        resource.data = getPluginResource(name.toRawUTF8(), resource.size);
    }
    resource.key = "product/" + name;
    return resource;
}
} // namespace

juce::Image PictureStore::productPicture(const juce::String& pictureName, PictureResolution resolution)
{
    const auto resource = productResource(pictureName, resolution);
    return Store::getInstance()->get(resource.key, resource.data, resource.size);
}

void PictureStore::prefetchProductPictures(const juce::StringArray& pictureNames,
                                           PictureResolution resolution)
{
    for (const auto& pictureName : pictureNames)
    {
        const auto resource = productResource(pictureName, resolution);
        Store::getInstance()->prefetch(resource.key, resource.data, resource.size);
    }
}

juce::Image PictureStore::commonPicture(const juce::String& pictureName)
{
    int size = 0;
    const char* data = getCommonResource(pictureName.toRawUTF8(), size);
    return Store::getInstance()->get("common/" + pictureName, data, size);
}

void PictureStore::releaseUnused()
{
    Store::getInstance()->releaseUnused();
}

int PictureStore::size()
{
    return Store::getInstance()->size();
}

int PictureStore::openUses()
{
    return Store::getInstance()->openUses();
}

void PictureStore::setKeepMilliseconds(int milliseconds)
{
    Store::getInstance()->keepMilliseconds = milliseconds;
}
} // namespace QVA
