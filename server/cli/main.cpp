// qamrotix-server: the maker's web server and its operator commands.
#include "server/cli/command.h"

int main(int argc, char** argv) { return qx::cli::RunCommand(argc, argv); }
