#include "PictureStore.h"

#include "Resources.h"

#include <map>

#if JUCE_LINUX
#include <malloc.h>
#endif

namespace QVA
{
namespace
{
juce::Image decode(const char* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
}

// Released pictures are large blocks; handing the freed memory back to the system at once keeps
// the process's resident size where it was before the panels opened.
void returnFreedMemory()
{
#if JUCE_LINUX
    malloc_trim(0);
#endif
}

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
        auto picture = decode(data, size);
        pictures[key] = picture;
        if (uses == 0)
            scheduleRelease();
        return picture;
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
        bool released = false;
        for (auto it = pictures.begin(); it != pictures.end();)
        {
            // The store's own reference is the only one: no panel draws this picture.
            if (it->second.getReferenceCount() <= 1)
            {
                it = pictures.erase(it);
                released = true;
            }
            else
                ++it;
        }
        if (released)
            returnFreedMemory();
    }

    void releaseAll()
    {
        stopTimer();
        if (pictures.empty())
            return;
        pictures.clear();
        returnFreedMemory();
    }

    int size() const { return static_cast<int>(pictures.size()); }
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

    std::map<juce::String, juce::Image> pictures;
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

juce::Image PictureStore::productPicture(const juce::String& pictureName, PictureResolution resolution)
{
    auto name = pictureNameAt(pictureName, resolution);
    int size = 0;
    const char* data = getPluginResource(name.toRawUTF8(), size);
    if (data == nullptr && resolution != PictureResolution::twice)
    {
        name = pictureName;
        data = getPluginResource(name.toRawUTF8(), size);
    }
    return Store::getInstance()->get("product/" + name, data, size);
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
