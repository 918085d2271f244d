/*
 * Maps the preference choices to numbers: a knob sensitivity to mouse travel in pixels, and a GUI
 * size to a desktop scale, through one table that also finds the size nearest a given scale.
 */
#include "Preferences.h"

#include <cmath>
#include <limits>

namespace QVA
{
namespace
{
struct SizeChoice
{
    MenuChoice choice;
    double scale;
};

constexpr SizeChoice sizeChoices[] = {
    {MenuItems::sizeXS, 0.8}, {MenuItems::sizeS, 0.9},  {MenuItems::sizeM, 1.0},
    {MenuItems::sizeL, 1.1},  {MenuItems::sizeXL, 1.5}, {MenuItems::sizeXXL, 2.0},
};

const SizeChoice& sizeFor(MenuChoice choice)
{
    for (const auto& size : sizeChoices)
        if (size.choice == choice)
            return size;
    // Entry 2 is sizeM with scale 1.0, so any choice outside the table, such as a knob mode or a
    // menu command, reads as the medium size.
    return sizeChoices[2];
}
} // namespace

int Preferences::sensitivityPixels(MenuChoice knobSensitivity)
{
    if (knobSensitivity == MenuItems::medium)
        return 290;
    if (knobSensitivity == MenuItems::low)
        return 370;
    return 215;
}

double Preferences::scaleFactor(MenuChoice uiSize)
{
    return sizeFor(uiSize).scale;
}

MenuChoice Preferences::uiSizeOrDefault(MenuChoice choice)
{
    return sizeFor(choice).choice;
}

MenuChoice Preferences::nearestUiSize(double scale)
{
    auto nearest = MenuItems::sizeM;
    auto distance = std::numeric_limits<double>::infinity();
    for (const auto& size : sizeChoices)
        if (std::abs(size.scale - scale) < distance)
        {
            distance = std::abs(size.scale - scale);
            nearest = size.choice;
        }
    return nearest;
}
} // namespace QVA
