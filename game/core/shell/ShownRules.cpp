#include "core/shell/ShownRules.h"

#include <climits>
#include <cmath>
#include <limits>

namespace {

// The shown number in the rule's unit, exact in double; a speed of 0 is an endless delay.
double RuleOfShown(RuleUnit unit, long long shown)
{
    switch (unit) {
    case RuleUnit::Speed:
        return shown == 0 ? std::numeric_limits<double>::infinity() : 1.0 / static_cast<double>(shown);
    case RuleUnit::Milliseconds:
        return static_cast<double>(shown) / 1000.0;
    case RuleUnit::Minutes:
        return static_cast<double>(shown) * 60.0;
    case RuleUnit::Count:
        break;
    }
    return static_cast<double>(shown);
}

// -1 below the range (or not a number), 1 above it, 0 inside.
int Outside(double value, RuleRange range)
{
    if (std::isnan(value) || value < double{range.low})
        return -1;
    return value > double{range.high} ? 1 : 0;
}

} // namespace

int ShownRuleValue(RuleUnit unit, double rule)
{
    double value = rule;
    switch (unit) {
    case RuleUnit::Speed:
        if (rule == 0.0)
            return INT_MAX;
        value = 1.0 / rule;
        break;
    case RuleUnit::Milliseconds:
        value = rule * 1000.0;
        break;
    case RuleUnit::Minutes:
        value = rule / 60.0;
        break;
    case RuleUnit::Count:
        break;
    }
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(std::trunc(value));
}

float RuleForShownValue(RuleUnit unit, long long shown, RuleRange range)
{
    const double exact = RuleOfShown(unit, shown);
    const int side = Outside(exact, range);
    float rule = side < 0 ? range.low : (side > 0 ? range.high : static_cast<float>(exact));
    // The nearest float may show one less once truncated (1/39 s shows 38): step to a neighbour
    // that shows the number, never leaving the range. A larger delay shows a smaller speed.
    for (int step = 0; step < 4; ++step) {
        const int now = ShownRuleValue(unit, rule);
        if (now == shown)
            break;
        const bool larger = (now < shown) != (unit == RuleUnit::Speed);
        const float next = std::nextafter(rule, larger ? range.high + 1.0f : range.low - 1.0f);
        if (Outside(next, range) != 0)
            break;
        rule = next;
    }
    return rule;
}

int LeaveFieldValue(RuleUnit unit, const QString& typed, RuleRange range)
{
    long long number = 0;
    for (QChar c : typed.left(9))
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            number = number * 10 + (c.unicode() - '0');
    const int side = Outside(RuleOfShown(unit, number), range);
    if (side == 0)
        return static_cast<int>(number); // at most nine digits, and inside the range besides
    return ShownRuleValue(unit, side < 0 ? range.low : range.high);
}

double RuleOf(const GameSettings& settings, const ShownRule& rule)
{
    return rule.real ? double{settings.*rule.real} : double(settings.*rule.whole);
}

void TakeShownRule(GameSettings& settings, const ShownRule& rule, int shown, const ShownRuleSource& source)
{
    if (rule.real)
        settings.*rule.real = shown == source.shown ? static_cast<float>(source.rule)
                                                    : RuleForShownValue(rule.unit, shown, rule.range);
    else
        settings.*rule.whole = shown == source.shown ? static_cast<std::int32_t>(source.rule) : shown;
}
