#include "app/Application.h"

int main(int argc, char** argv) {
    TVolnarApplication app(argc, argv);
    return RunVolnar(app);
}
