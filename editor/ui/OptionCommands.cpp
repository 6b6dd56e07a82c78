/*
 * Serves the editing options from constant tables that tie command ids to fields of the document,
 * mostly through member pointers. Running a command, reporting its state and listing the ids all
 * search or walk the same tables, so a new row reaches all three. A handled command changes its
 * field first and notifies the views last. The combo refill stands apart: it reads the current
 * tool and writes a corrected selection back into the document, so it has to follow a change of
 * the tool or of the lists it shows.
 */
#include "ui/OptionCommands.h"

#include "ui/CommandIds.h"
#include "ui/RasterColors.h"

#include <QComboBox>
#include <algorithm>

namespace {

struct Toggle
{
    int id;
    int CLevelData::*flag;
    // Read when the state is reported: a follow-mode item is enabled while its use-frame flag is
    // non-zero.
    int CLevelData::*enabledBy; // null: always enabled
};

// Menu order within each menu.
constexpr Toggle kToggles[] = {
    {id::kBackgroundUseFrame, &CLevelData::m_bBackgroundUseFrame, nullptr},
    {id::kBackgroundFrameFollowMode, &CLevelData::m_bBackgroundFrameFollow,
     &CLevelData::m_bBackgroundUseFrame},
    {id::kBackgroundShowRasterDots, &CLevelData::m_bBackgroundRasterDots, nullptr},
    {id::kObjectsSnapToRaster, &CLevelData::m_bSnapToRaster, nullptr},
    {id::kObjectsUseFrame, &CLevelData::m_bObjectsUseFrame, nullptr},
    {id::kObjectsFrameFollowMode, &CLevelData::m_bObjectsFrameFollow, &CLevelData::m_bObjectsUseFrame},
    {id::kObjectsShowRasterDots, &CLevelData::m_bObjectsRasterDots, nullptr},
    {id::kViewBackground, &CLevelData::m_bShowBackground, nullptr},
    {id::kViewObjects, &CLevelData::m_bShowObjects, nullptr},
    {id::kViewDropZones, &CLevelData::m_bShowDropZones, nullptr},
};

struct Tool
{
    int id;
    int tool;
};

// The tool numbers are the cases UpdateItemCombo switches on; a row added here without a case
// there leads to its error entry.
constexpr Tool kTools[] = {
    {id::kBackgroundTool, 0},
    {id::kObjectsTool, 1},
    {id::kDropZoneTool, 2},
};

struct ColorRange
{
    int firstId;
    int CLevelData::*index;
};

constexpr ColorRange kColorRanges[] = {
    {id::kBackgroundRasterColorFirst, &CLevelData::m_nBackgroundRasterColor},
    {id::kObjectsRasterColorFirst, &CLevelData::m_nObjectsRasterColor},
};

const Toggle* FindToggle(int id)
{
    for (const Toggle& toggle : kToggles) {
        if (toggle.id == id)
            return &toggle;
    }
    return nullptr;
}

const Tool* FindTool(int id)
{
    for (const Tool& tool : kTools) {
        if (tool.id == id)
            return &tool;
    }
    return nullptr;
}

// The colour range holding id, with the colour index it stands for.
const ColorRange* FindColor(int id, int& color)
{
    for (const ColorRange& range : kColorRanges) {
        // The ids of a range must be consecutive. The upper bound is exclusive: with eight
        // colours, firstId + 7 gives colour 7 and firstId + 8 belongs to no range.
        if (id >= range.firstId && id < range.firstId + kRasterColorCount) {
            color = id - range.firstId;
            return &range;
        }
    }
    return nullptr;
}

} // namespace

bool OnOptionCommand(CTredlokEditorDoc& doc, int id)
{
    int color = 0;
    if (const Toggle* toggle = FindToggle(id)) {
        int& flag = doc.*(toggle->flag);
        // Any non-zero value counts as on, so a stored 5 becomes 0 and the next toggle stores 1.
        flag = flag == 0 ? 1 : 0;
    } else if (const Tool* tool = FindTool(id)) {
        // The tool is stored before the callback runs, so a refill started from there sees the new
        // one. The callback is optional.
        doc.m_nTool = tool->tool;
        if (doc.m_updateItemCombo)
            doc.m_updateItemCombo();
    } else if (const ColorRange* range = FindColor(id, color)) {
        doc.*(range->index) = color;
    } else {
        // Leaves before the update below, so an unknown id does not mark the document modified.
        return false;
    }
    doc.UpdateAllViewsAndModify();
    return true;
}

std::optional<CommandState> OptionCommandState(const CLevelData& doc, int id)
{
    int color = 0;
    if (const Toggle* toggle = FindToggle(id))
        return CommandState{toggle->enabledBy == nullptr || doc.*(toggle->enabledBy) != 0,
                            doc.*(toggle->flag) != 0};
    if (const Tool* tool = FindTool(id))
        return CommandState{true, doc.m_nTool == tool->tool};
    if (const ColorRange* range = FindColor(id, color))
        return CommandState{true, doc.*(range->index) == color};
    return std::nullopt;
}

const std::vector<int>& OptionCommandIds()
{
    // Built on the first call and kept for the life of the program, so callers may hold the
    // reference. The order is tools, toggles, then each colour range in full.
    static const std::vector<int> ids = [] {
        std::vector<int> all;
        for (const Tool& tool : kTools)
            all.push_back(tool.id);
        for (const Toggle& toggle : kToggles)
            all.push_back(toggle.id);
        for (const ColorRange& range : kColorRanges) {
            for (int i = 0; i < kRasterColorCount; ++i)
                all.push_back(range.firstId + i);
        }
        return all;
    }();
    return ids;
}

void UpdateItemCombo(CLevelData& doc, QComboBox& combo)
{
    combo.clear();
    int* selection = nullptr;
    switch (doc.m_nTool) {
    case 0:
        for (int i = 0; i < std::clamp(doc.m_nBackgroundPictureCount, 0, kMaxPictures); ++i)
            combo.addItem(doc.m_backgroundPictures[static_cast<std::size_t>(i)].m_strTitle);
        selection = &doc.m_nSelBackground;
        break;
    case 1:
        for (int i = 0; i < std::clamp(doc.m_nObjectPictureCount, 0, kMaxPictures); ++i)
            combo.addItem(doc.m_objectPictures[static_cast<std::size_t>(i)].m_strTitle);
        selection = &doc.m_nSelObject;
        break;
    // Labels count from 1 but the selection counts from 0, so selection 0 shows "Drop Zone #1".
    case 2:
        // The zones in use, never more than the document holds.
        for (int i = 1; i <= std::clamp(doc.m_nMaxPlayers, 0, kDropZoneCount); ++i)
            combo.addItem(QStringLiteral("Drop Zone #%1").arg(i));
        selection = &doc.m_nSelDropZone;
        break;
    default:
        combo.addItem(QStringLiteral("Error, No correct tool selected!"));
        combo.setCurrentIndex(0);
        return;
    }
    // Checked after filling, when the count is known. With three entries a selection of 5 becomes
    // 0; with none it becomes -1, which users of the selection must expect.
    if (*selection >= 0 && *selection < combo.count()) {
        combo.setCurrentIndex(*selection);
    } else {
        combo.setCurrentIndex(combo.count() > 0 ? 0 : -1);
        *selection = combo.currentIndex();
    }
}
