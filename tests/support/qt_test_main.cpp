#include <QApplication>

#include <cstdlib>
#include <gtest/gtest.h>

// One QApplication for the whole run, headless unless a platform is asked for.
int main(int argc, char **argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
