// The toolkit shared state arrives with the table engine.
