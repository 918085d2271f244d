// The product panel as an LV2 X11 UI, embedded in the host's window. The panel is a client of the
// plug-in's ports and of nothing else: its model holds the parameters the panel is bound to, the
// programs and the edit session, and has no engine. The host's port events set those
// parameters; the panel's own moves go to the host through the write function, inside touch
// gestures, and reach the sound only through the port, so what the host shows, automates and
// saves is what plays. The VU needle follows the plug-in's needle output port. The A/B comparison
// travels as patch messages on the plug-in's atom ports (OstrelMkIILv2PanelComparison).
#include "OstrelMkIILv2Features.h"
#include "OstrelMkIILv2Lifecycle.h"
#include "OstrelMkIILv2PanelComparison.h"
#include "OstrelMkIILv2Ports.h"
#include "OstrelMkIIProcessor.h"
#include "qva_gui/BaseEditor.h"
#include "qva_gui/SettingsFile.h"

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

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

// The host's scale factor for its UIs, from its options; 0 when it gives none.
float hostScaleFactor(const LV2_Feature* const* features)
{
    const auto found = findOption(features, LV2_UI__scaleFactor);
    if (!found.hasType(LV2_ATOM__Float) || found.option->size != sizeof(float))
        return 0.0f;
    const auto scale = *static_cast<const float*>(found.option->value);
    return std::isfinite(scale) && scale > 0.0f ? scale : 0.0f;
}

struct HostInterface
{
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Touch* touch;
    const LV2UI_Resize* resize;
    LV2_URID_Map* map; // without it the panel keeps its comparison to itself
};

class Ui : private juce::AudioProcessorParameter::Listener, private juce::ComponentListener
{
public:
    Ui(const HostInterface& hostToUse, void* parent, float scaleFactor, LV2UI_Widget* widget)
        : host(hostToUse)
    {
        becomeMessageThread();
        panelModel = OstrelMkIIProcessor::createPanelModel();
        editor.reset(dynamic_cast<QVA::BaseEditor*>(panelModel->createEditorIfNeeded()));
        if (editor == nullptr)
            return;
        editor->meterSource = [this](int) { return needlePosition; };
        if (scaleFactor > 0.0f)
            followHostScale(scaleFactor);

        for (int i = 0; i < OstrelMkIIParameters::count; ++i)
        {
            auto& p = parameter(i);
            if (const auto index = p.getParameterIndex();
                index >= 0 && index < static_cast<int>(hostIndexToParameter.size()))
                hostIndexToParameter[static_cast<size_t>(index)] = i;
            p.addListener(this);
        }

        editor->setOpaque(true);
        // Here the panel is the top component of the host's child window, and asking for the
        // keyboard focus itself made it miss the button events sent to that window. Its buttons
        // still take the focus when clicked, and the keys they leave unused reach the panel.
        editor->setWantsKeyboardFocus(false);
        editor->addToDesktop(0, parent);
        editor->setVisible(true);
        editor->addComponentListener(this);
        *widget = reinterpret_cast<LV2UI_Widget>(editor->getWindowHandle());
        requestSize();

        if (host.map != nullptr)
        {
            eventTransferFormat = host.map->map(host.map->handle, LV2_ATOM__eventTransfer);
            comparison = std::make_unique<PanelComparison>(panelModel->editSession(), *host.map,
                                                           [this](const LV2_Atom& message)
                                                           {
                                                               host.write(host.controller, controlMessages,
                                                                          sizeof(LV2_Atom) + message.size,
                                                                          eventTransferFormat, &message);
                                                           });
            comparison->open();
        }
    }

    ~Ui() override
    {
        becomeMessageThread();
        for (int i = 0; i < OstrelMkIIParameters::count; ++i)
            parameter(i).removeListener(this);
        if (editor != nullptr)
            editor->removeComponentListener(this);
        comparison.reset();
        editor.reset();
        panelModel.reset();
    }

    bool isValid() const noexcept { return editor != nullptr; }

    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        if (port == notifications && comparison != nullptr && format == eventTransferFormat &&
            buffer != nullptr && size >= sizeof(LV2_Atom))
        {
            becomeMessageThread();
            comparison->receive(static_cast<const LV2_Atom*>(buffer), size);
            return;
        }
        if (format != 0 || size != sizeof(float) || buffer == nullptr)
            return;
        const auto value = *static_cast<const float*>(buffer);
        if (port == needle)
        {
            needlePosition = std::isfinite(value) ? std::clamp(static_cast<double>(value), 0.0, 1.0) : 0.0;
            return;
        }
        if (port < firstControl || port >= gainReduction)
            return;
        const auto index = static_cast<int>(port - firstControl);
        if (grabbed[static_cast<size_t>(index)])
            return; // the panel is moving this control; the host is echoing older values
        auto& p = parameter(index);
        const auto normalised = toNormalised(controlPorts[static_cast<size_t>(index)], p, value);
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
        if (comparison != nullptr)
            comparison->poll();
    }

private:
    juce::RangedAudioParameter& parameter(int index) const { return *panelModel->parameter(index); }

    int parameterForHostIndex(int hostIndex) const
    {
        if (hostIndex < 0 || hostIndex >= static_cast<int>(hostIndexToParameter.size()))
            return -1;
        return hostIndexToParameter[static_cast<size_t>(hostIndex)];
    }

    // Only the panel's own moves go to the host; the host's port events are its own values.
    void parameterValueChanged(int hostIndex, float normalised) override
    {
        if (applyingHostValue)
            return;
        const auto index = parameterForHostIndex(hostIndex);
        if (index < 0)
            return;
        const auto value =
            toPortValue(controlPorts[static_cast<size_t>(index)], parameter(index), normalised);
        host.write(host.controller, controlPortIndex(index), sizeof(float), 0, &value);
    }

    void parameterGestureChanged(int hostIndex, bool starting) override
    {
        const auto index = parameterForHostIndex(hostIndex);
        if (index < 0)
            return;
        grabbed[static_cast<size_t>(index)] = starting;
        if (host.touch != nullptr && host.touch->touch != nullptr)
            host.touch->touch(host.touch->handle, controlPortIndex(index), starting);
    }

    void componentMovedOrResized(juce::Component&, bool, bool wasResized) override
    {
        if (wasResized)
            requestSize();
    }

    // The GUI size nearest to the host's scale, for this session only: the user's own choice in the
    // settings file stays as it was.
    void followHostScale(float scale)
    {
        auto& menu = editor->menu;
        const auto kept = menu.settings->getProperty(QVA::SettingsFile::guiSizeKey);
        menu.setUiSize(QVA::Preferences::nearestUiSize(static_cast<double>(scale)));
        menu.settings->setProperty(QVA::SettingsFile::guiSizeKey, kept);
    }

    // The window's size in pixels: the editor's logical size times the GUI size (JUCE's global
    // scale) and the display's own scale.
    void requestSize()
    {
        if (host.resize == nullptr || host.resize->ui_resize == nullptr)
            return;
        auto scale = static_cast<double>(editor->getDesktopScaleFactor());
        if (auto* peer = editor->getPeer())
            scale *= peer->getPlatformScaleFactor();
        host.resize->ui_resize(host.resize->handle, juce::roundToInt(editor->getWidth() * scale),
                               juce::roundToInt(editor->getHeight() * scale));
    }

    juce::ScopedJuceInitialiser_GUI juceLibrary;
    HostInterface host;
    std::unique_ptr<OstrelMkIIProcessor> panelModel;
    std::unique_ptr<QVA::BaseEditor> editor;
    std::unique_ptr<PanelComparison> comparison;
    LV2_URID eventTransferFormat = 0;
    std::array<int, 64> hostIndexToParameter = []
    {
        std::array<int, 64> none{};
        none.fill(-1);
        return none;
    }();
    std::array<bool, OstrelMkIIParameters::count> grabbed{};
    bool applyingHostValue = false;
    double needlePosition = 0.0;
};

const LV2UI_Idle_Interface idleInterface{[](LV2UI_Handle ui)
                                         {
                                             static_cast<Ui*>(ui)->idle();
                                             return 0;
                                         }};

LV2UI_Handle instantiateUi(LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                           const LV2_Feature* const* features)
{
    auto* parent = const_cast<void*>(findFeature(features, LV2_UI__parent));
    if (parent == nullptr || write == nullptr || widget == nullptr)
        return nullptr;
    const HostInterface host{
        write, controller, static_cast<const LV2UI_Touch*>(findFeature(features, LV2_UI__touch)),
        static_cast<const LV2UI_Resize*>(findFeature(features, LV2_UI__resize)),
        static_cast<LV2_URID_Map*>(const_cast<void*>(findFeature(features, LV2_URID__map)))};
    auto ui = std::make_unique<Ui>(host, parent, hostScaleFactor(features), widget);
    return ui->isValid() ? ui.release() : nullptr;
}

const LV2UI_Descriptor uiDescriptor{
    OSTREL_LV2_URI "#ui",
    [](const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
       LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle
    { return createGuarded([&] { return instantiateUi(write, controller, widget, features); }); },
    [](LV2UI_Handle ui) { deleteGuarded([ui] { delete static_cast<Ui*>(ui); }); },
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
