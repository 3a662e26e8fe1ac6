#pragma once

#include "test_viewer.h"

#include <QFile>
#include <gtest/gtest.h>

namespace kestrovin::test {

// A started window (see TestViewer) for tests that drive its handlers.
class FormFixture : public ::testing::Test, protected TestViewer
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        createForm();
        form->Form_Load();
    }

    void connect()
    {
        if (form->Connected == kFalse)
            form->Command1_Click();
    }

    void deliver(const QByteArrayList &datagrams) { socket.deliver(datagrams); }

    void tick(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            form->Timer1_Timer();
    }

    QByteArray recording() const
    {
        QFile file(folder.filePath(QString::fromLatin1(MainForm::kRecordingFileName)));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }
};

// A unit entry: latitude in characters 1-9 and longitude in characters 13-22.
inline QByteArray unitEntry(const QByteArray &latitude, const QByteArray &longitude)
{
    QByteArray entry(24, ' ');
    entry.replace(0, latitude.size(), latitude);
    entry.replace(12, longitude.size(), longitude);
    return entry.left(24);
}

// A unit list with the given entries for the first units and blank entries for the rest.
inline QByteArray unitList(const QByteArrayList &entries)
{
    QByteArray list("U");
    for (int unit = 0; unit < 24; ++unit)
        list += unit < entries.size() ? entries[unit] : QByteArray(24, ' ');
    return list;
}

inline QByteArray stateFrame(quint8 status, quint32 word)
{
    QByteArray frame(4, '\0');
    frame[0] = static_cast<char>(status);
    frame[1] = static_cast<char>(word >> 16);
    frame[2] = static_cast<char>(word >> 8);
    frame[3] = static_cast<char>(word);
    return frame;
}

} // namespace kestrovin::test
