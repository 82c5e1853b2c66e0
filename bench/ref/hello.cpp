// The floor for starting a program: a statically linked "hello, world".
#include <cstdio>

int main() {
    std::puts("hello, world");
    return 0;
}
