// qamrotix-server: the maker's web server and its operator commands.
#include "server/commands.h"

int main(int argc, char** argv) { return qx::RunCommand(argc, argv); }
