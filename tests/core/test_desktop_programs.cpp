// The desktop's answer to "is there a program for this file's type", asked
// of xdg-mime on the search path: a registered program, none, or nothing to
// ask.

#include "core/seams.h"
#include "common/testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

class DesktopPrograms : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = qgetenv("PATH");
        qputenv("PATH", tools.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("PATH", m_path); }
    // An xdg-mime that names `program` for plain text and nothing else.
    void fakeXdgMime(const QByteArray &program)
    {
        QFile f(tools.filePath(QStringLiteral("xdg-mime")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("#!/bin/sh\n[ \"$1 $2 $3\" = \"query default text/plain\" ] && echo '" + program + "'\nexit 0\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QTemporaryDir tools;
    QTemporaryDir files;
    QByteArray m_path;
};

TEST_F(DesktopPrograms, RegisteredNoneOrCannotTell)
{
    const QString text = files.filePath(QStringLiteral("run.txt"));
    const QString other = files.filePath(QStringLiteral("run.png"));
    ExternalPrograms &desktop = ExternalProgramSeam();

    EXPECT_EQ(desktop.programRegisteredFor(text), std::nullopt);

    fakeXdgMime("gnumeric.desktop");
    EXPECT_EQ(desktop.programRegisteredFor(text), std::optional<bool>(true));
    EXPECT_EQ(desktop.programRegisteredFor(other), std::optional<bool>(false));

    fakeXdgMime("");
    EXPECT_EQ(desktop.programRegisteredFor(text), std::optional<bool>(false));
}

} // namespace
} // namespace tarvo::test
