#pragma once

#include "version/Version.h"

#include <QDialog>

// "About KVT": the application icon, the version text and OK.
class CAboutDlg : public QDialog {
  public:
    static constexpr const char* kVersionText = "KVT Version " KVT_VERSION;

    explicit CAboutDlg(QWidget* parent = nullptr);
};
