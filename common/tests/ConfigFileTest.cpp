// ConfigFileTest
