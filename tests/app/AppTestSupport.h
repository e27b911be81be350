#pragma once

#include "tests/support/Eventually.h"
#include "tests/support/ScriptedMessagePresenter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

// The waits of the app tests give their bounds as 5000ms and the like.
using namespace std::chrono_literals;

// One QApplication for the whole test program; profile settings go to a test location.
class QtApplicationEnvironment : public testing::Environment {
  public:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        static int argc = 1;
        static char name[] = "apptest";
        static char* argv[] = {name, nullptr};
        application_ = new QApplication(argc, argv);
    }

  private:
    QApplication* application_ = nullptr; // lives until the process ends: singletons refer to it
};

// A scripted presenter that also prints each box on standard error, so that a death test,
// whose child process ends inside the fatal error, can match the message in its output.
class EchoingPresenter : public ScriptedMessagePresenter {
  public:
    int present(const std::string& text, unsigned type) override
    {
        std::fprintf(stderr, "MESSAGE BOX [%u]: %s\n", type, text.c_str());
        std::fflush(stderr);
        return ScriptedMessagePresenter::present(text, type);
    }
};

// A temporary working directory that becomes the current one, as KVT reads its files there.
class WorkingDirectory {
  public:
    WorkingDirectory() : previous_(QDir::currentPath()) { QDir::setCurrent(directory_.path()); }
    ~WorkingDirectory() { QDir::setCurrent(previous_); }

    void write(const QString& name, const std::string& content) const
    {
        QFile file(directory_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.data(), static_cast<qint64>(content.size()));
    }

    void copyFixture(const QString& fixture, const QString& name) const
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(KVT_TEST_DATA "/app/") + fixture, directory_.filePath(name)));
    }

    QString path() const { return directory_.path(); }

  private:
    QTemporaryDir directory_;
    QString previous_;
};

inline std::string settingsText(const std::string& processModel, const std::string& backendModel,
                                const std::string& extra = {})
{
    return "<?xml version=\"1.0\"?>\n<KVTSettings>\n  <ProcessModel>" + processModel +
           "</ProcessModel>\n  <BackendModel>" + backendModel + "</BackendModel>\n" + extra +
           "</KVTSettings>\n";
}
