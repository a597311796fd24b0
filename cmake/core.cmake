# The program's logic, in link order: each library before the ones it
# calls. A program lists these and then exactly one platform library, so
# that the platform comes after every caller on the link line.
set(GYROSAV_CORE_LIBRARIES gyrosav_app gyrosav_settings gyrosav_saver gyrosav_resources)
