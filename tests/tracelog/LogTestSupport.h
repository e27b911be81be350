#pragma once

#include "tracelog/TraceComment.h"
#include "tracelog/TraceError.h"
#include "tracelog/TraceListBox.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

// One QApplication for the whole test program, made on first use.
inline QApplication& testApplication()
{
    static int argc = 1;
    static char name[] = "tracelog-test";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// A shown list of a known size, so that visibility and scrolling are real.
inline std::unique_ptr<TraceListBox> makeShownList(int width = 400, int height = 200)
{
    testApplication();
    auto list = std::make_unique<TraceListBox>();
    list->resize(width, height);
    list->show();
    if (!QTest::qWaitForWindowExposed(list.get()))
        ADD_FAILURE() << "the list was never shown";
    return list;
}

// Lets the GUI thread run what was posted to it (scroll fix-ups, batches from other threads).
inline void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

inline std::string textAfterTime(const TraceListBox& list, int row)
{
    const std::string text = list.eventAt(row)->getText();
    return text.size() > 10 ? text.substr(10) : std::string();
}

inline void addComments(TraceListBox& list, int count, const std::string& prefix = "event ")
{
    for (int i = 1; i <= count; ++i)
        list.add(std::make_unique<TraceComment>(prefix + std::to_string(i)));
}
