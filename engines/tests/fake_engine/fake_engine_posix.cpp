namespace fake_engine {

void platform_init() {}

}  // namespace fake_engine
