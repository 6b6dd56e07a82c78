#pragma once

#include "core/Records.h"
#include "win/Dialog.h"

#include <array>
#include <vector>

// The picture list that the Background and Objects Properties dialogs share: entries edited as
// copies, Add, Change and Remove through the open-file dialog, and the size of the selected picture.
// Line i of the list always is entry i. Ids come from the document's counter at once, so a
// cancelled dialog still uses them up.
class CPictureListDlg : public Dialog
{
    Q_OBJECT
  public:
    static constexpr int kMaxEntries = 255;

    // Control ids both templates use.
    enum : int {
        IDC_PICTURE_LIST = 1000,
        IDC_REMOVE = 1002,
        IDC_PICTURE_SIZE = 1010,
        IDC_SET_PICTURE_SIZE = 1017,
        IDC_PICTURE_PATH = 1018,
        IDC_ADD = 1034,
        IDC_CHANGE = 1035,
    };

    // The count is brought into 0 to 255; entries beyond it are left empty.
    void SetEntries(const std::array<PictureEntry, kMaxEntries>& entries, int count);
    const PictureEntry& Entry(int index) const { return m_entries[static_cast<std::size_t>(index)]; }
    int PictureCount() const { return m_nPictureCount; }
    void SetIdCounter(CIdCounter* counter) { m_pIdCounter = counter; }

    void OnAddPicture();
    void OnChangePicture();
    void OnRemovePicture();
    // Fills the entry's size from the picture in the file; false, after the message, when the file
    // gives no picture.
    bool LoadPictureSize(const QString& path, PictureEntry& entry);

    // The selected line, or -1.
    int SelectedPicture() const;

    virtual void UpdateControls() = 0;

    // Reads every control into the fields (false, after the message, at the first edit whose text
    // is no number); shows the fields in the controls.
    bool ReadControls();
    void ShowFields();

  protected:
    // An integer edit with its up-down control and its range.
    struct RangeEdit
    {
        int id;
        int spin;
        int low;
        int high;
        int* field;
    };

    CPictureListDlg(const DialogSpec& spec, QWidget* parent, std::vector<RangeEdit> edits);

    // The controls beyond the range edits.
    virtual void ReadOtherControls() {}
    virtual void ShowOtherFields() {}

    // Sets the up-down controls' ranges and positions from the fields.
    void InitRangeEdits();
    // UpdateControls' first step; false while a message of an edit is up, when nothing is updated.
    bool ReadControlsForUpdate();
    // Brings every range field back into its range and shows it.
    void ClampRangeFields();

    // Puts the title of every entry into the list at its index; nothing is selected.
    void FillPictureList();
    // The list part of UpdateControls: "Add" while there is room, the selected entry's size and
    // path, and the buttons that need a selection.
    void UpdatePictureControls(int selection);
    // Called after an entry was added, changed or removed.
    virtual void OnPicturesChanged() { UpdateControls(); }
    // The fields a new entry starts with beyond its file.
    virtual void InitNewEntry(PictureEntry&) {}

    // Handles what both dialogs share: the list, Add, Change, Remove, a range edit losing the focus,
    // and OK. False for anything else.
    bool HandleCommonCommand(int id, int notification);

    std::array<PictureEntry, kMaxEntries> m_entries;
    int m_nPictureCount = 0;
    CIdCounter* m_pIdCounter = nullptr; // the document's; not owned

  private:
    // A range edit lost the focus: its value back into its range.
    void ClampEdit(int id);
    // Enter ends the dialog without the focus leaving an edit, so OK clamps every value itself.
    void OnOK();

    std::vector<RangeEdit> m_rangeEdits;
    bool m_bBusy = false;       // a message box of an edit is up
    int m_nShownSelection = -2; // the selection the controls show; -2 before the first update
};

// "Choose Picture to Load" on the file named by the entry or none; the chosen file's full path.
std::optional<QString> ChoosePictureForEntry(const PictureEntry* entry);
