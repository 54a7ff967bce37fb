// Preloaded (LD_PRELOAD) into a benchmark's child process: every flush to the disk returns at
// once, so that a record is timed without its flushes. Never linked into a program.
extern "C" {

int fsync(int)
{
    return 0;
}

int fdatasync(int)
{
    return 0;
}

int syncfs(int)
{
    return 0;
}

} // extern "C"
