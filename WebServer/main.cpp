// Program entry of the front end and of the engine processes it starts.
#include "WebServer/RunModes/ProgramMain.h"

int main(int argc, char** argv)
{
    return TealProxy::ProgramMain(argc, argv);
}
