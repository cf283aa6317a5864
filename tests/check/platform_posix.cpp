namespace check {

void platform_init() {}

}  // namespace check
