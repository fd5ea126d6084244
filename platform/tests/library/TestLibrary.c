/* Exported symbol the shared-library tests look up by name and expect to return 42. */
int teal_test_answer(void)
{
    return 42;
}
