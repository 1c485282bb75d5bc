// A converter that does nothing at all: what is left of a batch's time is the program's own.
int main()
{
    return 0;
}
