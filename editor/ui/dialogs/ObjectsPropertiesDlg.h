#pragma once

#include "ui/dialogs/PictureListDlg.h"

class CTredlokEditorDoc;

// Objects/Properties: the object pictures with their object type and black-transparent flag, and the
// object raster, edited as copies of the document's values.
class CObjectsPropertiesDlg : public CPictureListDlg
{
    Q_OBJECT
  public:
    enum : int {
        IDC_RASTER_WIDTH = 1022,
        IDC_RASTER_HEIGHT = 1023,
        IDC_RASTER_WIDTH_SPIN = 1024,
        IDC_RASTER_HEIGHT_SPIN = 1025,
        IDC_STOPS_ALL = 1030,
        IDC_STOPS_TANKS = 1031,
        IDC_STOPS_NONE = 1032,
        IDC_TYPE_GROUP = 1033,
        IDC_SET_DROPZONE_SIZE = 1046,
        IDC_BLACK_TRANSPARENT = 1053,
    };

    explicit CObjectsPropertiesDlg(QWidget* parent = nullptr);

    void LoadFromDocument(CTredlokEditorDoc& doc);
    void ApplyToDocument(CTredlokEditorDoc& doc) const;

    bool OnInitDialog();
    int DoModal();

    void UpdateControls() override;
    void OnSetPictureSize();
    void OnSetDropZoneSize();
    void OnObjectType(int id);
    void OnBlackTransparent();

    int m_nRasterHeight = 0;
    int m_nRasterWidth = 0;
    int m_nObjectType = -1; // index of the ticked radio button, -1 for none
    int m_bBlackTransparent = 0;

  protected:
    void InitNewEntry(PictureEntry& entry) override;
    void ReadOtherControls() override;
    void ShowOtherFields() override;

  private:
    bool OnCommand(int id, int notification);
};

// The document's Objects/Properties command: runs the dialog and, on OK, takes its values back,
// renumbering the placed objects by picture id and deleting those of removed pictures.
bool OnObjectsProperties(QWidget* parent, CTredlokEditorDoc& doc);
