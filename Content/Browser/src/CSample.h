// One tile: the sample's picture, name, description, version, type and an Install or Browse button.
#pragma once

#include <Content/ContentTypes.h>
#include <SkinControls/CAppSettingsButton.h>
#include <SkinControls/CBaseControl.h>
#include <SkinControls/CLabel.h>

#include <memory>

class CMCSamples;

class CSample : public CDialog, public CBaseControl<CDialog> {
 public:
  enum { IDD = 131, IDC_PICTURE = 1000, IDC_TITLE = 1001, IDC_DESCRIPTION = 1002, IDC_INSTALL = 1003,
         IDC_VERSION = 1006, IDC_TYPE = 1007, IDB_PLACEHOLDER = 133 };
  CSample(SAMPLE_INFO* record, CMCSamples* samples);
  ~CSample() override;

  // Creates the tile from its template as a child of parent.
  BOOL Create(CWnd* parent);
  void SetRecord(SAMPLE_INFO* record);
  SAMPLE_INFO* GetRecord() const { return m_pRecord; }
  BOOL OnBackColorChanged() override;
  BOOL HasPlaceholder() const { return m_pPlaceholder != nullptr; }

  virtual BOOL InitControls();
  virtual void RecalcLayout();
  virtual BOOL UpdateFromRecord();
  virtual void FreeResources();

  CLabel m_lblTitle, m_lblDescription, m_lblVersion, m_lblType;
  CAppSettingsButton m_btnInstall;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
  afx_msg void OnInstall();
  DECLARE_MESSAGE_MAP()

 private:
  void LoadPlaceholder();

  SAMPLE_INFO* m_pRecord;
  CMCSamples* m_pSamples;
  std::unique_ptr<Gdiplus::Bitmap> m_pPlaceholder;
  BOOL m_bInitialized = FALSE;
  // The picture's width from the template.
  int m_nPictureWidth = 0;
};
