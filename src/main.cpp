/*
 * Hands the start and the exit code to ui::run_application.
 */
#include "ui/startup.h"

int main(int argc, char** argv) { return ui::run_application(argc, argv); }
