// The main of every test program: the whole run sees an empty home directory and no proxy variables of the machine.
#include <gmock/gmock.h>

#include "support/TempDir.h"

int main(int argc, char** argv) {
    const vyn::test::IsolatedEnvironment isolation;
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
