#pragma once

#include "core/Records.h"
#include "core/TredlokEditorDoc.h"
#include "win/Dialog.h"

#include <array>

class CDirectionStatic;

// Level/Properties: the level's name, author and other info, and the start direction of each set
// drop zone, edited as copies of the document's values.
class CLevelPropertiesDlg : public Dialog
{
    Q_OBJECT
  public:
    enum : int {
        IDC_LEVEL_NAME = 1036,
        IDC_AUTHOR = 1039,
        IDC_OTHER_INFO = 1040,
        IDC_DIRECTION = 1041,
        IDC_DIRECTION_PREVIEW = 1042,
        IDC_DIRECTION_SPIN = 1043,
        IDC_DROPZONE_LIST = 1045,
    };

    explicit CLevelPropertiesDlg(QWidget* parent = nullptr);

    void LoadFromDocument(const CTredlokEditorDoc& doc);
    void ApplyToDocument(CTredlokEditorDoc& doc) const;

    bool OnInitDialog();
    int DoModal();

    void UpdateControls();
    // Always eight lines, one for each zone.
    void FillDropZoneList(int lines = kDropZoneCount);
    // The zone's line; empty for an index outside 0 to 7.
    QString DescribeDropZone(int zone) const;
    void SetSelectedDirection(int direction);

    bool ReadControls();
    void ShowFields();

    CDirectionStatic* Preview() const { return m_pPreview; }

    std::array<CDropZone, kDropZoneCount> m_dropZones;
    QString m_strAuthor;
    QString m_strLevelName;
    QString m_strOtherInfo; // line breaks as '\n'
    int m_nDirection = 0;

  private:
    bool OnCommand(int id, int notification);
    void OnDirectionKillFocus();
    void OnOK();
    int SelectedZone() const;

    CDirectionStatic* m_pPreview; // owned by the dialog as its child
    bool m_bBusy = false;
    int m_nShownZone = -2; // the selection the controls show; -2 before the first update
};

// The document's Level/Properties command: runs the dialog and, on OK, takes the texts and the
// zones back. True when OK was pressed.
bool OnLevelProperties(QWidget* parent, CTredlokEditorDoc& doc);
