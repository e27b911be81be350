#pragma once

#include <QDialog>

// "About KVT": the application icon, the version text and OK.
class CAboutDlg : public QDialog {
  public:
    static constexpr const char* kVersionText = "KVT Version 1.8.2";

    explicit CAboutDlg(QWidget* parent = nullptr);
};
