// The product panel as an LV2 X11 UI, embedded in the host's window. It reaches the processor
// through instance-access and is bound to the parameters as in every other format; knob moves go
// back to the host through the write function (with touch gestures) so the host's controls,
// automation and undo follow, and the host's port changes move the panel.
#include "OstrelMkIILv2Features.h"
#include "OstrelMkIILv2Instance.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cstring>

namespace juce
{
// JUCE's Linux message loop: dispatches one pending message or X event.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace OstrelMkIILv2
{
namespace
{
// JUCE's message thread is whichever thread the host runs its UI on; the host drives it through
// the idle callback, so no thread of the plug-in's own polls for events.
void becomeMessageThread()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

class Ui : private juce::AudioProcessorParameter::Listener, private juce::ComponentListener
{
public:
    Ui(Instance& pluginIn, LV2UI_Write_Function writeIn, LV2UI_Controller controllerIn, void* parent,
       const LV2UI_Touch* touchIn, const LV2UI_Resize* resizeIn, LV2UI_Widget* widget)
        : plugin(pluginIn), write(writeIn), controller(controllerIn), touch(touchIn), resize(resizeIn)
    {
        becomeMessageThread();
        // One panel per instance: a second UI of the same instance gets none (the host falls back
        // to its generic controls).
        if (plugin.getProcessor().getActiveEditor() != nullptr)
            return;
        editor.reset(plugin.getProcessor().createEditorIfNeeded());
        if (editor == nullptr)
            return;

        for (int i = 0; i < OstrelMkIIParameters::count; ++i)
        {
            auto& p = plugin.parameter(i);
            if (const auto index = p.getParameterIndex();
                index >= 0 && index < static_cast<int>(hostIndexToParameter.size()))
                hostIndexToParameter[static_cast<size_t>(index)] = i;
            p.addListener(this);
        }

        editor->setOpaque(true);
        editor->addToDesktop(0, parent);
        editor->setVisible(true);
        editor->addComponentListener(this);
        *widget = reinterpret_cast<LV2UI_Widget>(editor->getWindowHandle());
        requestSize();
    }

    ~Ui() override
    {
        becomeMessageThread();
        for (int i = 0; i < OstrelMkIIParameters::count; ++i)
            plugin.parameter(i).removeListener(this);
        if (editor != nullptr)
            editor->removeComponentListener(this);
        editor.reset();
    }

    bool isValid() const noexcept { return editor != nullptr; }

    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        if (format != 0 || size != sizeof(float) || port < firstControl || port >= gainReduction)
            return;
        const auto index = static_cast<int>(port - firstControl);
        if (grabbed[static_cast<size_t>(index)])
            return; // the panel is moving this control; the host is echoing older values
        auto& p = plugin.parameter(index);
        const auto normalised =
            toNormalised(controlPorts[static_cast<size_t>(index)], p, *static_cast<const float*>(buffer));
        if (normalised == p.getValue())
            return;
        const juce::ScopedValueSetter<bool> fromHost(applyingHostValue, true);
        p.setValueNotifyingHost(normalised);
    }

    void idle()
    {
        becomeMessageThread();
        while (juce::dispatchNextMessageOnSystemQueue(true))
        {
        }
    }

private:
    int parameterForHostIndex(int hostIndex) const
    {
        if (hostIndex < 0 || hostIndex >= static_cast<int>(hostIndexToParameter.size()))
            return -1;
        return hostIndexToParameter[static_cast<size_t>(hostIndex)];
    }

    // The audio thread also sets parameters (from the host's ports); only the panel's own moves,
    // which happen on this thread, go back to the host.
    void parameterValueChanged(int hostIndex, float normalised) override
    {
        if (applyingHostValue || !juce::MessageManager::existsAndIsCurrentThread())
            return;
        const auto index = parameterForHostIndex(hostIndex);
        if (index < 0)
            return;
        const auto value =
            toPortValue(controlPorts[static_cast<size_t>(index)], plugin.parameter(index), normalised);
        write(controller, controlPortIndex(index), sizeof(float), 0, &value);
    }

    void parameterGestureChanged(int hostIndex, bool starting) override
    {
        if (!juce::MessageManager::existsAndIsCurrentThread())
            return;
        const auto index = parameterForHostIndex(hostIndex);
        if (index < 0)
            return;
        grabbed[static_cast<size_t>(index)] = starting;
        if (touch != nullptr && touch->touch != nullptr)
            touch->touch(touch->handle, controlPortIndex(index), starting);
    }

    void componentMovedOrResized(juce::Component&, bool, bool wasResized) override
    {
        if (wasResized)
            requestSize();
    }

    void requestSize()
    {
        if (resize != nullptr && resize->ui_resize != nullptr)
            resize->ui_resize(resize->handle, editor->getWidth(), editor->getHeight());
    }

    juce::ScopedJuceInitialiser_GUI juceLibrary;
    Instance& plugin;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Touch* touch;
    const LV2UI_Resize* resize;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::array<int, 64> hostIndexToParameter = []
    {
        std::array<int, 64> none{};
        none.fill(-1);
        return none;
    }();
    std::array<bool, OstrelMkIIParameters::count> grabbed{};
    bool applyingHostValue = false;
};

const LV2UI_Idle_Interface idleInterface{[](LV2UI_Handle ui)
                                         {
                                             static_cast<Ui*>(ui)->idle();
                                             return 0;
                                         }};

const LV2UI_Descriptor uiDescriptor{
    OSTREL_LV2_URI "#ui",
    [](const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
       LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle
    {
        auto* plugin =
            static_cast<Instance*>(const_cast<void*>(findFeature(features, LV2_INSTANCE_ACCESS_URI)));
        auto* parent = const_cast<void*>(findFeature(features, LV2_UI__parent));
        if (plugin == nullptr || parent == nullptr || write == nullptr)
            return nullptr;
        auto ui = std::make_unique<Ui>(
            *plugin, write, controller, parent,
            static_cast<const LV2UI_Touch*>(findFeature(features, LV2_UI__touch)),
            static_cast<const LV2UI_Resize*>(findFeature(features, LV2_UI__resize)), widget);
        return ui->isValid() ? ui.release() : nullptr;
    },
    [](LV2UI_Handle ui) { delete static_cast<Ui*>(ui); },
    [](LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    { static_cast<Ui*>(ui)->portEvent(port, size, format, buffer); },
    [](const char* uri) -> const void*
    { return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &idleInterface : nullptr; },
};
} // namespace
} // namespace OstrelMkIILv2

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    return index == 0 ? &OstrelMkIILv2::uiDescriptor : nullptr;
}
