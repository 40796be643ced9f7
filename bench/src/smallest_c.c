/* Floor for start-up: the smallest C program, dynamically linked as a C program is by
 * default. Its wall time is what starting any process costs here. */
int main(void) {
  return 0;
}
