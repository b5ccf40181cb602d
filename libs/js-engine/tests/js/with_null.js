// error: Uncaught TypeError: Cannot convert undefined or null to object
with (null) {
}
