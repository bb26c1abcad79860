// The installed main program as the browser's update check sees it: a file with a version block.
int main() { return 0; }
