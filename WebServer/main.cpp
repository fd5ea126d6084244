// Program entry of the front end and of the engine processes it starts.
#include <cstdio>

int main(int /*argc*/, char** /*argv*/)
{
    std::printf("tealproxy 5.7.1.0-62\n");
    return 0;
}
