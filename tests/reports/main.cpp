#include <QGuiApplication>

#include <gtest/gtest.h>

// Text is measured and painted: the tests need a QGuiApplication (the offscreen platform will do).
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
