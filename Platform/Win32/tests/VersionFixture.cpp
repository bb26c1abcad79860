// A program that only carries a version block, for the version tests to read.
int main() { return 0; }
