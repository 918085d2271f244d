#include "BaseEditor.h"

#include "ControlAccessibility.h"
#include "Resources.h"
#include "qva_base_processor/BaseProcessor.h"

namespace QVA
{
namespace
{
constexpr int bannerFrames = 2;
constexpr int settingsFrames = 2;
const juce::Rectangle<int> defaultAboutButtonBounds{115, 105, 75, 75};
// The A | B switch sits just left of the gear.
constexpr int comparisonWidth = 48;
// Notches of the wheel closer together than this belong to one turn.
constexpr double wheelTurnGapMilliseconds = 500.0;
constexpr int comparisonGap = 8;
} // namespace

BaseEditor::BaseEditor(BaseProcessor& processorToUse)
    : juce::AudioProcessorEditor(processorToUse), baseProcessor(processorToUse),
      menu(*this, defaultSettingsPath()), presetManager(processorToUse)
{
    setOpaque(true);
    // A click anywhere on the panel or the bar focuses the editor (or the button clicked), so that
    // the undo keys reach it.
    setWantsKeyboardFocus(true);
    // The panel picture is drawn at twice the logical size; its size fixes the editor's. The size
    // is read from the picture's header, without decoding it.
    const auto panelSize = pluginPictureSize("Background_png");
    editorWidth = panelSize.x / 2;
    editorHeight = panelSize.y / 2 + bottomBarHeight;
    setBounds(0, 0, editorWidth, editorHeight);

    addAndMakeVisible(background);
    background.addMouseListener(this, false);
    // The panel picture covers its area, so nothing behind it (the About overlay) is painted.
    background.setOpaque(true);

    addAndMakeVisible(bannerButton);
    bannerButton.setImage(loadCommonImage("banner_png"), bannerFrames);
    bannerButton.onClick = [this] { menu.launchUrl(juce::URL(makerWebSite)); };

    addAndMakeVisible(settingsButton);
    settingsButton.setImage(loadCommonImage("settings_png"), settingsFrames);
    settingsButton.onClick = [this] { menu.show(); };
    settingsButton.setTitle("Settings");
    bannerButton.setTitle(makerFolderName);
    bannerButton.setDescription("Opens the maker's web site");

    addAndMakeVisible(comparisonSwitch);
    comparisonSwitch.onClick = [this]
    {
        if (comparisonSwitch.getRequestedSlot() != baseProcessor.editSession().getActiveSlot())
            baseProcessor.editSession().switchSlot();
        followProcessor();
    };
    showActiveSlot();

    aboutButton.setBounds(defaultAboutButtonBounds);
    addAndMakeVisible(aboutButton);
    aboutButton.onClick = [this] { showAbout(); };
    aboutButton.setTitle("About");

    addChildComponent(valueReadout);
    valueReadout.setPanelArea({0, 0, editorWidth, editorHeight - bottomBarHeight});

    addAndMakeVisible(about);
    about.toBack();
    // Chosen now, given to the pictures by the first updatePictureResolution(): a product shows
    // its panel picture and reads the GUI size from its settings before that.
    pictureResolution = choosePictureResolution(displayScaleOf(*this), guiScaleOf(*this));
}

BaseEditor::~BaseEditor()
{
    stopTimer();
    for (juce::HashMap<int, Meter*>::Iterator entry(meters); entry.next();)
        delete entry.getValue();
    meters.clear();
    background.removeMouseListener(this);
}

juce::String BaseEditor::parameterIdAt(int index) const
{
    return baseProcessor.parameterId(index);
}

juce::RangedAudioParameter* BaseEditor::parameterAt(int index) const
{
    return baseProcessor.parameter(index);
}

void BaseEditor::addKnob(Knob* knob, int index)
{
    addAndMakeVisible(knob);
    knobs.add(knob);
    knob->setPictureResolution(pictureResolution);
    knob->setComponentID(parameterIdAt(index));
    if (auto* parameter = parameterAt(index))
    {
        auto& binding = knobBindings.add(new SliderBinding(*parameter, *knob))->parameterBinding();
        binding.onUserChange = [this] { refreshBindings(); };
        recordStepsOf(binding, parameterIdAt(index), knob);
        describeKnob(*knob, *parameter);
        valueReadout.watch(*knob);
    }
    valueReadout.toFront(false);
    startTimer(meterPeriodMilliseconds);
}

void BaseEditor::addToggle(Toggle* toggle, int index)
{
    addAndMakeVisible(toggle);
    toggles.add(toggle);
    toggle->setPictureResolution(pictureResolution);
    toggle->setComponentID(parameterIdAt(index));
    if (auto* parameter = parameterAt(index))
    {
        auto& binding = toggleBindings.add(new ButtonBinding(*parameter, *toggle))->parameterBinding();
        binding.onUserChange = [this] { refreshBindings(); };
        recordStepsOf(binding, parameterIdAt(index));
        describeToggle(*toggle, *parameter);
    }
    valueReadout.toFront(false);
    startTimer(meterPeriodMilliseconds);
}

// A step is a snapshot of every setting before and after, so whatever else the gesture moves (the
// other knob of a link) is part of the same step.
void BaseEditor::recordStepsOf(ParameterBinding& binding, const juce::String& name, const Knob* knob)
{
    auto& processor = baseProcessor;
    // The notches of one turn of the wheel, each a gesture of its own, make one step.
    binding.onGestureBegin = [&processor, name, knob]
    {
        if (knob != nullptr && knob->isTurnedByWheel())
            processor.editSession().beginStep(name, name, wheelTurnGapMilliseconds);
        else
            processor.editSession().beginStep(name);
    };
    binding.onGestureEnd = [&processor] { processor.editSession().endStep(); };
}

void BaseEditor::watchParameter(int index, std::function<void(float)> show)
{
    if (auto* parameter = parameterAt(index))
    {
        parameterWatchers.add(new ParameterBinding(*parameter, std::move(show)))->showCurrentValue();
        startTimer(meterPeriodMilliseconds);
    }
}

void BaseEditor::addMeter(Meter* meter, int meterIndex)
{
    addAndMakeVisible(meter);
    if (auto* previous = meters[meterIndex]; previous != nullptr && previous != meter)
        delete previous;
    meters.set(meterIndex, meter);
    if (auto* imageMeter = dynamic_cast<ImageMeter*>(meter))
        imageMeter->setPictureResolution(pictureResolution);
    valueReadout.toFront(false);
    startTimer(meterPeriodMilliseconds);
}

int BaseEditor::getControlParameterIndex(juce::Component& component)
{
    const auto id = component.getComponentID();
    if (id.isEmpty())
        return -1;
    if (auto* parameter = baseProcessor.parameters.getParameter(id))
        return parameter->getParameterIndex();
    return -1;
}

// A wrapper converts the editor's logical size with the desktop scale only when the editor's
// bounds change; a passing change of height makes it do so (resized() restores the height).
void BaseEditor::announceSize()
{
    setSize(editorWidth, editorHeight + 1);
    setSize(editorWidth, editorHeight);
}

void BaseEditor::showPanelPicture(const juce::String& pictureName)
{
    panelPictureName = pictureName;
    // Before the resolution is settled (while the panel opens) only the name is kept.
    if (!pictureResolutionChosen)
        return;
    const auto picture = PictureStore::productPicture(pictureName, pictureResolution);
    if (background.getImage() != picture)
    {
        background.setImage(picture);
        background.repaint();
    }
}

void BaseEditor::updatePictureResolution()
{
    const auto wanted = choosePictureResolution(displayScaleOf(*this), guiScaleOf(*this));
    if (pictureResolutionChosen && wanted == pictureResolution)
        return;
    const bool changed = pictureResolutionChosen;
    pictureResolutionChosen = true;
    pictureResolution = wanted;
    for (auto* knob : knobs)
        knob->setPictureResolution(wanted);
    for (auto* toggle : toggles)
        toggle->setPictureResolution(wanted);
    for (juce::HashMap<int, Meter*>::Iterator entry(meters); entry.next();)
        if (auto* imageMeter = dynamic_cast<ImageMeter*>(entry.getValue()))
            imageMeter->setPictureResolution(wanted);
    about.setPictureResolution(wanted);
    // The pictures of the other resolution go unless another panel draws them, with those still
    // being decoded for it. (On opening the store's pictures are not yet drawn by this panel, and
    // are kept for it.)
    if (changed)
    {
        background.setImage({});
        PictureStore::releaseUnused();
    }
    PictureStore::prefetchProductPictures(drawnPictureNames(), wanted);
    showPanelPicture(panelPictureName);
}

// The pictures the panel draws as soon as it shows (the About page's only when it is asked for).
juce::StringArray BaseEditor::drawnPictureNames() const
{
    juce::StringArray names{panelPictureName};
    for (auto* knob : knobs)
        names.addIfNotAlreadyThere(knob->getPicture().getPictureName());
    for (auto* toggle : toggles)
        names.addIfNotAlreadyThere(toggle->getPicture().getPictureName());
    for (juce::HashMap<int, Meter*>::Iterator entry(meters); entry.next();)
        if (auto* imageMeter = dynamic_cast<ImageMeter*>(entry.getValue()))
            names.addIfNotAlreadyThere(imageMeter->getPicture().getPictureName());
    names.removeEmptyStrings();
    return names;
}

void BaseEditor::parentHierarchyChanged()
{
    updatePictureResolution();
}

void BaseEditor::refreshBindings()
{
    for (auto* binding : knobBindings)
        binding->refresh();
    for (auto* binding : toggleBindings)
        binding->refresh();
    for (auto* watcher : parameterWatchers)
        watcher->refresh();
}

void BaseEditor::undoLastStep()
{
    baseProcessor.editSession().undo();
    followProcessor();
}

void BaseEditor::redoNextStep()
{
    baseProcessor.editSession().redo();
    followProcessor();
}

void BaseEditor::followProcessor()
{
    refreshBindings();
    showActiveSlot();
}

void BaseEditor::showActiveSlot()
{
    const auto version = baseProcessor.editSession().getComparisonVersion();
    if (version == shownComparisonVersion)
        return;
    shownComparisonVersion = version;
    comparisonSwitch.setActiveSlot(baseProcessor.editSession().getActiveSlot());
}

bool BaseEditor::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (!mods.isCommandDown() || mods.isAltDown())
        return false;
    const auto letter =
        juce::CharacterFunctions::toLowerCase(static_cast<juce::juce_wchar>(key.getKeyCode()));
    if (letter == 'z' && !mods.isShiftDown())
        undoLastStep();
    else if ((letter == 'z' && mods.isShiftDown()) || (letter == 'y' && !mods.isShiftDown()))
        redoNextStep();
    else
        return false;
    return true;
}

void BaseEditor::timerCallback()
{
    updatePictureResolution();
    refreshBindings();
    showActiveSlot();
    auto* dsp = baseProcessor.getDsp();
    for (juce::HashMap<int, Meter*>::Iterator entry(meters); entry.next();)
    {
        if (meterSource)
            entry.getValue()->setValue(meterSource(entry.getKey()));
        else if (dsp != nullptr)
            entry.getValue()->setValue(dsp->getMeterValue(entry.getKey()));
    }
}

void BaseEditor::mouseUp(const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        menu.show();
}

void BaseEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
}

void BaseEditor::resized()
{
    if (editorWidth <= 0)
        return;
    const auto w = editorWidth;
    const auto h = editorHeight;
    // The editor keeps its size whatever a host asks for; where it sits is the host's business.
    setSize(w, h);

    const auto panelHeight = h - bottomBarHeight;
    background.setBounds(0, 0, w, panelHeight);
    bannerButton.setBounds(2, panelHeight + 2, 171, 27);
    presetManager.setBounds(w - 500, h - 28, 120, 20);
    settingsButton.setBounds(w - 46, h - 28, 23, 27);
    comparisonSwitch.setBounds(settingsButton.getX() - comparisonGap - comparisonWidth, h - 28,
                               comparisonWidth, 27);
    about.setBounds(0, 0, w, panelHeight);
}
} // namespace QVA
