-- wrk script: POST the JSON-RPC body in BODY to /mcp.
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Accept"] = "application/json, text/event-stream"
wrk.body = os.getenv("BODY")
